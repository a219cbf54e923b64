/*
 * Saves MIDI bytes through the shared file replacement routines, giving them the messages for a
 * failed MIDI export and refusing an empty destination beforehand. It also tells whether two paths
 * lead to one file, by asking the file system and not only by comparing the names.
 */
#include "ensemble/midi/midi_export_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "ensemble/files/file_replacement.hpp"

namespace ensemble {

namespace {

const ReplacementRefusals kMidiRefusals = {
    kMidiSaveRefusal,
    "No se completo la exportacion.",
    "No se pudo finalizar el archivo MIDI.",
};

void refuseEmpty(const std::string& destination) {
    if (destination.empty()) throw std::runtime_error("Elige un archivo de destino.");
}

int openForIdentity(const std::string& path) {
    // Non-blocking so that a FIFO at the path cannot stall the caller.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

std::string temporaryMidiPath(const std::string& destination, uint64_t clockCount) {
    return temporaryPathBeside(destination, clockCount, NAME_MAX);
}

void saveMidiFile(const std::string& destination, const Bytes& bytes) {
    refuseEmpty(destination);
    replaceFile(destination, bytes, kMidiRefusals);
}

void saveMidiFileThrough(const std::string& destination, const Bytes& bytes,
                         const std::string& temporaryPath) {
    refuseEmpty(destination);
    replaceFileThrough(destination, bytes, temporaryPath, kMidiRefusals);
}

void saveMidiFiles(const std::vector<std::pair<std::string, Bytes>>& files) {
    // Checked for the whole list first, so that one empty name stops the export before any file is
    // replaced.
    for (const auto& file : files) refuseEmpty(file.first);
    replaceFiles(files, kMidiRefusals);
}

bool sameFile(const std::string& pathA, const std::string& pathB) {
    if (pathA.empty() || pathB.empty()) return false;
    // Equal names count as the same file even when nothing exists there; different names need both
    // files to open, or the answer is false.
    if (pathA == pathB) return true;
    const int a = openForIdentity(pathA);
    const int b = openForIdentity(pathB);
    bool same = false;
    struct stat sa, sb;
    // Both files stay open during the comparison, so neither inode number can be freed and reused
    // in between. Inode numbers are unique only within a device, hence the two fields.
    if (a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0)
        same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    return same;
}

}  // namespace ensemble
