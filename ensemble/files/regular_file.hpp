// Opening a file the user named, for reading, only when it is a regular file.
#pragma once

#include <string>

namespace ensemble {

// An open file descriptor, closed with its holder.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

// Opens `path` for reading, following links, positioned at its start. Anything that is not
// a regular file (a folder, a named pipe, a device, a socket) is refused without waiting on
// it: opening a named pipe with no writer would otherwise block the reader for good.
// Throws std::runtime_error with `refusal` when the path cannot be opened or is refused.
FileDescriptor openRegularFile(const std::string& path, const char* refusal);

}  // namespace ensemble
