/*
 * Reads, writes and removes files in a tile cache below a root folder, reaching each through
 * folder descriptors opened one step at a time with openat and O_NOFOLLOW, so that no link below
 * the root is followed. stepsBelow turns a path into the folder names under the root and refuses
 * one that leaves it; openSteps walks those names, making missing folders when asked; placeOf
 * pairs the last folder with the file's name, and each public function starts there. A write goes
 * to a temporary name in the same folder and is then renamed into place, so a reader finds the old
 * file or the whole new one.
 */
#include "geo/CacheFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include "support/Exceptions.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// Owns a descriptor and closes it when destroyed; a move leaves -1 behind, and move assignment
// swaps, so the descriptor held before is closed by the moved-from object.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_;
};

// The names of the folders from `root` down to `path` (whose own name is left out when `withLast` is false);
// nullopt when `path` does not lie below `root`.
std::optional<std::vector<std::string>> stepsBelow(const fs::path& root, const fs::path& path,
                                                   bool withLast) {
    // Lexical only: "root/a/./b/../c" gives "a/c", and nothing on disk is looked at; links are
    // handled by the step-by-step opens.
    const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || relative.is_absolute()) return std::nullopt;
    std::vector<std::string> steps;
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        if (name == ".." || name.empty()) return std::nullopt;
        if (name != ".") steps.push_back(name);
    }
    // The root itself gives no steps and is refused, so the path must name something below it.
    if (steps.empty()) return std::nullopt;
    if (!withLast) steps.pop_back();
    return steps;
}

Fd openChild(int folder, const std::string& name) {
    // With O_DIRECTORY and O_NOFOLLOW, a link or a file that is not a folder makes the open fail.
    return Fd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A real folder `name` in `folder`: made when missing, a link in its place replaced.
Fd makeChild(int folder, const std::string& name) {
    Fd child = openChild(folder, name);
    if (child.ok()) return child;
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        // A file that is neither a folder nor a link stays in place, and the step fails.
        if (!S_ISLNK(status.st_mode)) return Fd();
        ::unlinkat(folder, name.c_str(), 0);
    }
    // EEXIST covers a folder made by another writer since the checks above; the open that follows
    // finds it.
    if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) return Fd();
    return openChild(folder, name);
}

// The folder reached from `root` by `steps`, each a real folder; made as needed when `make`.
Fd openSteps(const fs::path& root, const std::vector<std::string>& steps, bool make) {
    if (make) {
        std::error_code error;
        // The error is ignored: the open below fails when the root is still missing. The root is
        // opened by its path, so only the steps below it are checked for links.
        fs::create_directories(root, error);
    }
    Fd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& step : steps) {
        // Once a step fails, its invalid descriptor is what is returned.
        if (!folder.ok()) return folder;
        folder = make ? makeChild(folder.get(), step) : openChild(folder.get(), step);
    }
    return folder;
}

// The folder holding `path`, and the file's name.
struct Place {
    Fd folder;
    std::string name;
};

std::optional<Place> placeOf(const fs::path& root, const fs::path& path, bool make) {
    const std::optional<std::vector<std::string>> steps = stepsBelow(root, path, false);
    if (!steps) return std::nullopt;
    Fd folder = openSteps(root, *steps, make);
    if (!folder.ok()) return std::nullopt;
    return Place{std::move(folder), path.filename().string()};
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::optional<CacheFileBytes> readCacheFile(const fs::path& root, const fs::path& path,
                                            std::uintmax_t maxBytes) {
    const std::optional<Place> place = placeOf(root, path, false);
    if (!place) return std::nullopt;
    // O_NONBLOCK: a pipe planted at the name must not hold the open; it is refused below.
    const Fd file(
        ::openat(place->folder.get(), place->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // Anything that is not a regular file, or is larger than maxBytes, is refused before any
    // memory is allocated for it.
    if (!file.ok() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uintmax_t>(status.st_size) > maxBytes)
        return std::nullopt;
    CacheFileBytes read;
    read.modified = status.st_mtim.tv_sec;
    read.bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < read.bytes.size()) {
        const ssize_t got = ::read(file.get(), read.bytes.data() + done, read.bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 bytes means the file shrank after fstat; the file is then refused rather
        // than returned short.
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return read;
}

bool isCacheFile(const fs::path& root, const fs::path& path) {
    const std::optional<Place> place = placeOf(root, path, false);
    struct stat status {};
    return place && ::fstatat(place->folder.get(), place->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

bool isCacheFolder(const fs::path& root, const fs::path& folder) {
    const std::optional<std::vector<std::string>> steps = stepsBelow(root, folder, true);
    return steps && openSteps(root, *steps, false).ok();
}

bool makeCacheFolder(const fs::path& root, const fs::path& folder) {
    const std::optional<std::vector<std::string>> steps = stepsBelow(root, folder, true);
    return steps && openSteps(root, *steps, true).ok();
}

bool writeCacheFile(const fs::path& root, const fs::path& path, std::string_view bytes) {
    const std::optional<Place> place = placeOf(root, path, true);
    if (!place) return false;
    // A hidden name with the process id and a hash of the thread id, so writers in other processes
    // or threads of this one do not share a temporary file.
    const std::string temporary = "." + place->name + ".part" + std::to_string(::getpid()) + "-" +
                                  std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    const int folder = place->folder.get();
    const int fd =
        ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes);
    // close is checked as it can report a failed write; on any failure the temporary file is
    // removed and the cached file stays as it was.
    if (::close(fd) != 0 || !written ||
        ::renameat(folder, temporary.c_str(), folder, place->name.c_str()) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return true;
}

void removeCacheFile(const fs::path& root, const fs::path& path) {
    const std::optional<Place> place = placeOf(root, path, false);
    struct stat status {};
    // Folders are never removed; a link is removed itself, not what it points to.
    if (place && ::fstatat(place->folder.get(), place->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(status.st_mode))
        ::unlinkat(place->folder.get(), place->name.c_str(), 0);
}

void checkCacheWritable(const fs::path& root, const fs::path& folder) {
    // An empty probe file is written and removed; a failed write raises ETiles::cacheNotWritable
    // naming the folder.
    const fs::path probe = folder / (".probe" + std::to_string(::getpid()));
    if (!writeCacheFile(root, probe, "")) throw ETiles::cacheNotWritable(folder.string());
    removeCacheFile(root, probe);
}

}  // namespace bmputil
