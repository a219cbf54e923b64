#include "ensemble/files/file_replacement.hpp"

#include <fcntl.h>
#include <limits.h>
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
        if (n == 0) errno = EIO;  // no progress and no reason given
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

uint64_t clockCount() { return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()); }

// Writes `bytes` to a new file at `temporaryPath`, on its way to `destination`; on failure
// nothing of ours is left there.
void writeTemporary(const Bytes& bytes, const std::string& temporaryPath, const std::string& destination,
                    const ReplacementRefusals& refusals) {
    // The temporary name can be predicted by anyone who can write into the folder: create the
    // file ourselves or fail, never open what someone put there (a link would make us write
    // through it to a file of their choosing).
    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw ReplacementError(refusals.cannotCreate, destination, errno);

    // The first failure's reason is the one to tell.
    int error = writeAll(fd, bytes.data(), bytes.size()) ? 0 : errno;
    // Flushed before the rename so that a crash cannot leave an empty file in the
    // destination's place.
    if (::fsync(fd) != 0 && error == 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temporaryPath.c_str());
        throw ReplacementError(refusals.incomplete, destination, error);
    }
}

void moveOnto(const std::string& temporaryPath, const std::string& destination, const ReplacementRefusals& refusals) {
    if (std::rename(temporaryPath.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporaryPath.c_str());
        throw ReplacementError(refusals.cannotFinish, destination, error);
    }
}

std::string temporaryFor(const std::string& destination) {
    return temporaryPathBeside(destination, clockCount(), fileNameLimitBeside(destination));
}

}  // namespace

std::string temporaryPathBeside(const std::string& destination, uint64_t count, size_t nameLimit) {
    const std::string suffix = ".trevola-" + std::to_string(count) + ".tmp";
    const size_t nameStart = destination.find_last_of('/') + 1;  // 0 without a folder
    size_t keep = destination.size() - nameStart;
    if (keep + suffix.size() > nameLimit) {
        keep = nameLimit > suffix.size() ? nameLimit - suffix.size() : 0;
        // Back to the start of the character that would be cut.
        while (keep > 0 && (uint8_t(destination[nameStart + keep]) & 0xC0) == 0x80) --keep;
    }
    return destination.substr(0, nameStart + keep) + suffix;
}

size_t fileNameLimitBeside(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : size_t(NAME_MAX);
}

void replaceFile(const std::string& destination, const Bytes& bytes, const ReplacementRefusals& refusals) {
    replaceFileThrough(destination, bytes, temporaryFor(destination), refusals);
}

void replaceFileThrough(const std::string& destination, const Bytes& bytes, const std::string& temporaryPath,
                        const ReplacementRefusals& refusals) {
    writeTemporary(bytes, temporaryPath, destination, refusals);
    moveOnto(temporaryPath, destination, refusals);
}

void replaceFiles(const std::vector<std::pair<std::string, Bytes>>& files, const ReplacementRefusals& refusals) {
    std::vector<std::string> temporaries;
    try {
        for (const auto& [destination, bytes] : files) {
            const std::string temporary = temporaryFor(destination);
            writeTemporary(bytes, temporary, destination, refusals);
            temporaries.push_back(temporary);
        }
    } catch (...) {
        for (const std::string& temporary : temporaries) ::unlink(temporary.c_str());
        throw;
    }

    // All written: only renames within each folder remain. Each file they replace is kept
    // under a second name meanwhile, so that when one rename fails the others can be undone.
    const size_t count = files.size();
    std::vector<std::string> kept(count);
    std::vector<bool> existed(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string& destination = files[i].first;
        struct stat st;
        existed[i] = ::lstat(destination.c_str(), &st) == 0;
        const std::string second = temporaryFor(destination);
        if (existed[i] && ::link(destination.c_str(), second.c_str()) == 0) kept[i] = second;
    }
    size_t done = 0;
    while (done < count && std::rename(temporaries[done].c_str(), files[done].first.c_str()) == 0) ++done;
    const int error = errno;
    if (done < count) {
        for (size_t i = 0; i < done; ++i) {
            const char* destination = files[i].first.c_str();
            if (!kept[i].empty() && std::rename(kept[i].c_str(), destination) == 0) kept[i].clear();
            else if (!existed[i]) ::unlink(destination);
        }
        for (size_t i = done; i < count; ++i) ::unlink(temporaries[i].c_str());
    }
    for (const std::string& second : kept)
        if (!second.empty()) ::unlink(second.c_str());
    if (done < count) throw ReplacementError(refusals.cannotFinish, files[done].first, error);
}

}  // namespace ensemble
