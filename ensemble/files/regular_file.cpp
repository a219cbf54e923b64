#include "ensemble/files/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace ensemble {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileDescriptor openRegularFile(const std::string& path, const char* refusal) {
    // Without O_NONBLOCK, opening a named pipe waits until someone opens it for writing.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw std::runtime_error(refusal);
    // Regular files ignore O_NONBLOCK; it is cleared all the same, so that reads are plain.
    if (::fcntl(file.get(), F_SETFL, 0) != 0) throw std::runtime_error(refusal);
    return file;
}

}  // namespace ensemble
