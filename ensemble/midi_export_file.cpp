#include "ensemble/midi_export_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace ensemble {

namespace {

// Writes everything or reports false; interrupted and partial writes are continued.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

int openForIdentity(const std::string& path) {
    // Non-blocking so that a FIFO at the path cannot stall the caller.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

std::string temporaryMidiPath(const std::string& destination, uint64_t clockCount) {
    return destination + ".trevola-" + std::to_string(clockCount) + ".tmp";
}

void saveMidiFile(const std::string& destination, const Bytes& bytes) {
    if (destination.empty()) throw std::runtime_error("Elige un archivo de destino.");
    const auto count = std::chrono::steady_clock::now().time_since_epoch().count();
    saveMidiFileThrough(destination, bytes, temporaryMidiPath(destination, uint64_t(count)));
}

void saveMidiFileThrough(const std::string& destination, const Bytes& bytes,
                         const std::string& temporaryPath) {
    if (destination.empty()) throw std::runtime_error("Elige un archivo de destino.");
    // The temporary name can be predicted by anyone who can write into the folder: create the
    // file ourselves or fail, never open what someone put there (a link would make us write
    // through it to a file of their choosing).
    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("No se pudo guardar el MIDI.");

    bool complete = writeAll(fd, bytes.data(), bytes.size());
    // Flushed before the rename so that a crash cannot leave an empty file in the
    // destination's place.
    complete = ::fsync(fd) == 0 && complete;
    complete = ::close(fd) == 0 && complete;
    if (!complete) {
        ::unlink(temporaryPath.c_str());
        throw std::runtime_error("No se completo la exportacion.");
    }
    if (std::rename(temporaryPath.c_str(), destination.c_str()) != 0) {
        ::unlink(temporaryPath.c_str());
        throw std::runtime_error("No se pudo finalizar el archivo MIDI.");
    }
}

bool sameFile(const std::string& pathA, const std::string& pathB) {
    if (pathA.empty() || pathB.empty()) return false;
    if (pathA == pathB) return true;
    const int a = openForIdentity(pathA);
    const int b = openForIdentity(pathB);
    bool same = false;
    struct stat sa, sb;
    if (a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0)
        same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    return same;
}

}  // namespace ensemble
