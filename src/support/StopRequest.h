#pragma once
// A request to stop the job in hand, made by a signal (the command line's SIGINT, SIGTERM, SIGHUP) and looked
// at inside the long steps of a run (reading a band of a large picture, making an adapted table), not only
// between tiles, so that a stop is answered within a moment.

#include <atomic>
#include <functional>

namespace bmputil {

// Records that `signal` asked for a stop. Safe to call from a signal handler.
void requestStop(int signal);

// The signal that asked for a stop, 0 while none has.
int stopSignal();

// Raises EAbort once a stop has been asked for.
void throwIfStopRequested();

// The variable the requests are kept in, and a way for a module with its own copy of this library to keep
// them in the program's.
std::atomic<int>& stopRequestFlag();
void followStopRequestsOf(std::atomic<int>& flag);

// Asked by a long piece of the window's work between its steps (the window's job being cancelled, rather
// than a signal); true ends the work with EAbort. An empty one never stops it.
using StopRequest = std::function<bool()>;

}  // namespace bmputil
