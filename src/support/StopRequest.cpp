#include "support/StopRequest.h"

#include <atomic>

#include "support/Exceptions.h"

namespace bmputil {
namespace {

// A signal handler can hand its news to the program only through a variable of the whole process: this is
// that variable, lock-free so that the handler may set it and any thread read it. A module loaded later
// (the GDAL readers) holds a copy of this library of its own, and is pointed at the program's variable.
std::atomic<int> ownRequest{0};
std::atomic<std::atomic<int>*> request{&ownRequest};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::atomic<int>*>::is_always_lock_free);

}  // namespace

void requestStop(int signal) {
    request.load(std::memory_order_relaxed)->store(signal, std::memory_order_relaxed);
}

int stopSignal() {
    return request.load(std::memory_order_relaxed)->load(std::memory_order_relaxed);
}

std::atomic<int>& stopRequestFlag() {
    return *request.load();
}

void followStopRequestsOf(std::atomic<int>& flag) {
    request.store(&flag);
}

void throwIfStopRequested() {
    if (stopSignal() != 0) throw EAbort();
}

}  // namespace bmputil
