#include "support/FileBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/Exceptions.h"

namespace bmputil {

FileBytes::FileBytes(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        close();
        throw EFOpenError(path);
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) map(static_cast<std::size_t>(st.st_size));
    if (map_ == nullptr) readAll();
}

FileBytes::~FileBytes() {
    if (map_ != nullptr) ::munmap(map_, size_);
    close();
}

std::span<const std::byte> FileBytes::bytes() const {
    return map_ != nullptr ? std::span(static_cast<const std::byte*>(map_), size_) : std::span(buffer_);
}

void FileBytes::prefetch(std::size_t from, std::size_t to) const {
    if (map_ == nullptr) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    from = std::min(from, size_) / page * page;
    to = std::min(to, size_);
    if (from < to) ::madvise(static_cast<std::byte*>(map_) + from, to - from, MADV_WILLNEED);
}

void FileBytes::release(std::size_t from, std::size_t to) const {
    if (map_ == nullptr) return;
    // Only the pages wholly inside the range: those at its ends may hold bytes still in use.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    from = (std::min(from, size_) + page - 1) / page * page;
    to = std::min(to, size_) / page * page;
    if (from < to) ::madvise(static_cast<std::byte*>(map_) + from, to - from, MADV_DONTNEED);
}

void FileBytes::map(std::size_t size) {
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (at == MAP_FAILED) return;  // fall back to reading
    map_ = at;
    size_ = size;
    ::madvise(map_, size_, MADV_SEQUENTIAL);  // a picture loaded whole is read once, front to back
}

void FileBytes::readAll() {
    std::byte chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got == 0) return;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError();
        buffer_.insert(buffer_.end(), chunk, chunk + got);
    }
}

void FileBytes::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace bmputil
