#include "support/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The checks the old way of writing in place made: a folder of that name, or a file of that name that
// cannot be opened for writing (read-only, say), cannot be replaced. A symbolic link, a pipe or a device of
// that name is replaced, never opened.
// Gives the error that keeps it from being replaced, or 0.
int notReplaceable(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode)) return 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// The folder a file is created in, as the error names it.
std::string folderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::string(".") : folder.string();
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
    if (const int error = notReplaceable(path_)) throw EFCreateError(displayName_, folderOf(path_), error);
    fd_ = createTemporary(path_, temporary_);
    if (fd_ < 0) throw EFCreateError(displayName_, folderOf(path_), errno);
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

void OutputFile::writeAt(std::uint64_t offset, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) writeFailed(errno);
        if (n == 0) writeFailed(ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

void OutputFile::commit() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) writeFailed(errno);
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0)
        throw EFCreateError(displayName_, folderOf(path_), errno);
    temporary_.clear();
}

void OutputFile::writeFailed(int error) {
    throw EWriteError(displayName_, std::error_code(error, std::generic_category()).message());
}

}  // namespace bmputil

namespace bmputil {
namespace {

// The writer's process id in a temporary file's name, ".<name>.<pid>-<tick>.part", or 0 for any other name.
pid_t writerOf(const std::string& name) {
    constexpr std::string_view kEnd = ".part";
    if (name.size() <= 1 + kEnd.size() || name[0] != '.' || !name.ends_with(kEnd)) return 0;
    const std::string_view stem = std::string_view(name).substr(0, name.size() - kEnd.size());
    const std::size_t dot = stem.rfind('.');
    const std::size_t dash = stem.rfind('-');
    if (dot == std::string_view::npos || dot == 0 || dash == std::string_view::npos || dash < dot) return 0;
    const std::string_view pid = stem.substr(dot + 1, dash - dot - 1), tick = stem.substr(dash + 1);
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 18 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(pid) || !digits(tick)) return 0;
    const long long value = std::stoll(std::string(pid));
    return value > 0 && value <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(value) : 0;
}

// A process that cannot be signalled for want of permission is alive too.
bool running(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

void removeAbandonedTemporaries(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const pid_t writer = writerOf(it->path().filename().string());
        if (writer != 0 && !running(writer)) ::unlink(it->path().c_str());
    }
}

}  // namespace bmputil
