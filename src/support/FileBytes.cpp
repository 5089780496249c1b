#include "support/FileBytes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "support/Exceptions.h"

namespace bmputil {
namespace {

// Why open() failed, in the English words of the error message.
std::string openFailure(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "no such file";
        case EACCES:
        case EPERM:
            return "permission denied";
        default:
            return std::strerror(error);
    }
}

// The bus-error guard. Reading a mapped page past the end of a file that was cut short raises SIGBUS.
// The handler below puts zero pages over the rest of such a mapping and marks it cut, so the read goes on
// and the reader raises EReadError when it checks. A signal handler can learn which mappings are ours only
// through state of the whole process: these slots, written when a mapping is made or unmade, are that
// state, and the only mutable globals of the engine.
struct GuardSlot {
    std::atomic<std::uintptr_t> begin{0}, end{0};
    std::atomic<bool> cut{false};
};
constexpr int kGuardSlots = 16;
GuardSlot guardSlots[kGuardSlots];
std::atomic<std::uintptr_t> pageSize{4096};
struct sigaction previousBusAction {};

extern "C" void mendBusError(int signal, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardSlot& slot : guardSlots) {
        const std::uintptr_t end = slot.end.load();
        if (address < slot.begin.load() || address >= end) continue;
        const std::uintptr_t page = address & ~(pageSize.load() - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) break;
        slot.cut.store(true);
        return;
    }
    // Not a read of ours, or one that cannot be mended: the fault repeats under the handling it had before.
    ::sigaction(signal, &previousBusAction, nullptr);
}

void installGuard() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        pageSize.store(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)));
        struct sigaction action {};
        action.sa_sigaction = mendBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousBusAction);
    });
}

// Takes a free slot for the mapping [begin, end); -1 when every slot is taken.
int guard(const void* at, std::uint64_t size) {
    installGuard();
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    for (int i = 0; i < kGuardSlots; ++i) {
        std::uintptr_t expected = 0;
        if (!guardSlots[i].begin.compare_exchange_strong(expected, begin)) continue;
        guardSlots[i].cut.store(false);
        guardSlots[i].end.store(begin + size);
        return i;
    }
    return -1;
}

void unguard(int slot) {
    if (slot < 0) return;
    guardSlots[slot].end.store(0);
    guardSlots[slot].begin.store(0);
}

}  // namespace

FileBytes::FileBytes(const std::string& path) {
    // Without blocking: opening a pipe would wait for a writer before it could be refused.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = errno;  // of open() or fstat(); unused for a folder
        const bool folder = fd_ >= 0 && S_ISDIR(st.st_mode);
        close();
        throw EFOpenError(path, folder ? "it is a folder" : openFailure(error));
    }
    // A pipe or a device (/dev/zero) has no end to read up to.
    if (!S_ISREG(st.st_mode)) {
        close();
        throw EFOpenError::notRegular(path);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileBytes::~FileBytes() {
    if (map_ != nullptr) {
        unguard(guard_);
        ::munmap(map_, size_);
    }
    close();
}

void FileBytes::readAt(std::uint64_t offset, std::span<std::byte> into) const {
    if (offset > size_ || into.size() > size_ - offset) throw EReadError();
    while (!into.empty()) {
        const ssize_t got = ::pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw EReadError();  // an error, or the file was cut short since it was opened
        into = into.subspan(static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
}

std::span<const std::byte> FileBytes::bytes() const {
    if (const std::span<const std::byte> whole = mapped(); !whole.empty()) return whole;
    // A file that cannot be mapped is read now.
    if (buffer_.size() != size_) {
        buffer_.resize(size_);
        readAt(0, buffer_);
    }
    return buffer_;
}

std::span<const std::byte> FileBytes::mapped() const {
    if (!mapTried_ && size_ > 0) map();
    mapTried_ = true;
    if (map_ == nullptr) return {};
    return std::span(static_cast<const std::byte*>(map_), size_);
}

void FileBytes::checkIntact() const {
    if (guard_ >= 0 && guardSlots[guard_].cut.load()) throw EReadError();
    // A file cut inside a page gives no bus error: the rest of that page reads as zeros. Only the file's
    // size, looked at after the bytes were read, tells.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < size_) throw EReadError();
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

// Maps the file under the bus-error guard; false when it cannot be mapped or the guard is full.
bool FileBytes::map() const {
    void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (at == MAP_FAILED) return false;
    guard_ = guard(at, size_);
    if (guard_ < 0) {
        ::munmap(at, size_);
        return false;
    }
    map_ = at;
    ::madvise(map_, size_, MADV_SEQUENTIAL);  // a picture loaded whole is read once, front to back
    return true;
}

void FileBytes::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace bmputil
