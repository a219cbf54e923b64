#include "ui/desktop/drag_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ensemble/files/file_replacement.hpp"
#include "ensemble/midi/midi_export_file.hpp"

namespace ensemble {

namespace {

constexpr const char* kFolderName = "trevola-ostinaro";
// Room for the slot's name and the replacement's temporary suffix within 255 bytes.
constexpr size_t kMaxStemBytes = 160;
const char* const kCannotCreate = "No se pudo guardar el MIDI.";

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Creates every missing folder of `path`, listing those it made in `made`; true when
// it is a folder in the end. `error` is the system's reason when it is not.
bool makeFolders(const std::string& path, std::vector<std::string>& made, int& error) {
    error = 0;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (!part.empty()) {
            if (::mkdir(part.c_str(), 0700) == 0) made.push_back(part);
            else if (errno != EEXIST) {
                error = errno;
                return false;
            }
        }
        if (slash == std::string::npos) break;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A drag that wrote nothing leaves no folder behind either: the user would find it
// empty in the cache and never know why.
void unmakeFolders(const std::vector<std::string>& made) {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) ::rmdir(folder->c_str());
}

// The refusal to show for a folder or file of the drag that could not be made. A full
// disk or a folder that takes no writing is something the user can mend, once told
// where; the export's own words say the rest.
std::runtime_error refusal(int error, const std::string& folder, const char* otherwise) {
    if (error == ENOSPC || error == EDQUOT) return std::runtime_error("Disco lleno: no se pudo escribir en " + folder + ".");
    if (error == EROFS || error == EACCES || error == EPERM)
        return std::runtime_error("No se pudo escribir en " + folder + ".");
    return std::runtime_error(otherwise);
}

// Whether a regular file at `path` holds exactly `bytes`; links are not followed.
bool holds(const std::string& path, const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == bytes.size();
    uint8_t buffer[16384];
    size_t at = 0;
    while (same && at < bytes.size()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || size_t(n) > bytes.size() - at) {
            same = false;
            break;
        }
        same = std::memcmp(buffer, bytes.data() + at, size_t(n)) == 0;
        at += size_t(n);
    }
    ::close(fd);
    return same;
}

std::string stemOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.size() > kMaxStemBytes) {
        size_t keep = kMaxStemBytes;
        while (keep > 0 && (uint8_t(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    return name;
}

}  // namespace

std::string dragFolder(const char* xdgCacheHome, const char* home) {
    if (absolute(xdgCacheHome)) return std::string(xdgCacheHome) + "/" + kFolderName;
    if (absolute(home)) return std::string(home) + "/.cache/" + kFolderName;
    return std::string();
}

std::string dragFileName(const std::string& melodyPath, const std::string& slotFileName) {
    const std::string stem = stemOf(melodyPath);
    return stem.empty() ? slotFileName : stem + "-" + slotFileName;
}

std::string contentTag(const Bytes& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 1099511628211ull;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string tag(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) tag[size_t(i)] = kHex[hash & 15];
    return tag;
}

DragFile writeDragFile(const std::string& folder, const std::string& name, const Bytes& bytes) {
    if (folder.empty() || name.empty() || name.find('/') != std::string::npos)
        throw std::runtime_error(kCannotCreate);
    const std::string contentFolder = folder + "/" + contentTag(bytes);
    std::vector<std::string> made;
    int error = 0;
    if (!makeFolders(contentFolder, made, error)) {
        unmakeFolders(made);
        throw refusal(error, folder, kCannotCreate);
    }
    DragFile file;
    file.path = contentFolder + "/" + name;
    if (holds(file.path, bytes)) return file;
    try {
        saveMidiFile(file.path, bytes);
    } catch (const ReplacementError& e) {
        unmakeFolders(made);
        throw refusal(e.systemError, folder, e.what());
    }
    file.created = true;
    return file;
}

void discardDragFile(const DragFile& file) {
    if (!file.created || file.path.empty()) return;
    ::unlink(file.path.c_str());
    const size_t slash = file.path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) ::rmdir(file.path.substr(0, slash).c_str());  // only when empty
}

}  // namespace ensemble
