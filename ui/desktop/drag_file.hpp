// The MIDI file behind a drag out of the editor: where it is written, what it is
// called, and when it goes away again.
//
// Files live in the user's cache, "$XDG_CACHE_HOME/trevola-ostinaro" (else
// "~/.cache/trevola-ostinaro"), each in a folder named after its content (a hash of
// its bytes), under the name the save box would give it, "melody-1-cercana.mid":
// the name is what a DAW calls the region it makes of it. Two drags of the same
// bytes share one file, written once; different bytes never share a folder, so no
// drag ever replaces a file that a drop may still be reading.
//
// Removal rule: a drag that ends without a drop removes the file it created (and its
// folder when that is left empty), at once. A file that a drop used is never removed
// by the plug-in: Ardour copies it into its session, but Qtractor keeps referring to
// the path in its own, and nothing tells when a host stops needing it. Such files are
// small (a proposal of 8192 notes takes some 70 KB) and repeated drags of one phrase
// share one; they belong to the user's cache, which the user may empty at any time.
#pragma once

#include <string>

#include "ensemble/files/byte_buffer.hpp"

namespace ensemble {

// The folder of the drag files: an absolute $XDG_CACHE_HOME, else $HOME/.cache, then
// "trevola-ostinaro". Empty when neither gives an absolute folder.
std::string dragFolder(const char* xdgCacheHome, const char* home);

// The melody file's name without its extension, a dash and the slot's export name
// (kSlotFileNames: "melody-1-cercana.mid"); the slot's name alone when the melody
// came from no file.
// The melody's part is shortened (never inside a UTF-8 character) to keep the name
// within common file name limits.
std::string dragFileName(const std::string& melodyPath, const std::string& slotFileName);

// 16 lower-case hex digits naming the bytes (64-bit FNV-1a).
std::string contentTag(const Bytes& bytes);

struct DragFile {
    std::string path;
    bool created = false;  // this drag wrote it; false when the same bytes were there already
};

// Writes `bytes` as <folder>/<contentTag>/<name> with the export's safe replacement,
// creating the folders (private to the user) as needed. A regular file already there
// with these very bytes is left as it is. Throws std::runtime_error with the export's
// messages, or one naming `folder` when the disk is full or the folder takes no
// writing; then no file and no folder of this call is left.
DragFile writeDragFile(const std::string& folder, const std::string& name, const Bytes& bytes);

// Removes the file if this drag created it, and its content folder if that is then
// empty; nothing otherwise. Never throws.
void discardDragFile(const DragFile& file);

}  // namespace ensemble
