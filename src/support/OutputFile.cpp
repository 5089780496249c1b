#include "support/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The checks the old way of writing in place made: a folder of that name, or a file of that name that
// cannot be opened for writing (read-only, say), cannot be replaced. A symbolic link, a pipe or a device of
// that name is replaced, never opened.
bool replaceable(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT;
    if (S_ISDIR(status.st_mode)) return false;
    if (!S_ISREG(status.st_mode)) return true;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A new file beside `path`, hidden by its leading full stop, with a name no other writer holds: the process
// and a clock reading make it unique, and O_EXCL makes sure.
int createTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        temporary = path;
        temporary.replace_filename("." + path.filename().string() + "." + std::to_string(::getpid()) + "-" +
                                   std::to_string(tick + attempt) + ".part");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path, std::string displayName)
    : path_(path), displayName_(std::move(displayName)) {
    if (!replaceable(path_)) throw EFCreateError(displayName_);
    fd_ = createTemporary(path_, temporary_);
    if (fd_ < 0) throw EFCreateError(displayName_);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::write(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) writeFailed(errno);
        if (n == 0) writeFailed(ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void OutputFile::commit() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) writeFailed(errno);
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) throw EFCreateError(displayName_);
    temporary_.clear();
}

void OutputFile::writeFailed(int error) {
    throw EWriteError(displayName_, std::error_code(error, std::generic_category()).message());
}

}  // namespace bmputil
