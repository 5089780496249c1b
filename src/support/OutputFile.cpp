#include "support/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "support/Exceptions.h"

namespace bmputil {

OutputFile::OutputFile(const std::filesystem::path& path, std::string displayName) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw EFCreateError(displayName);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::write(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EWriteError();
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void OutputFile::close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throw EWriteError();
}

}  // namespace bmputil
