#pragma once
// Stopping a started program by a signal and timing its end, for the tests that a stop is answered within a
// second. A program that does not end is killed after a few seconds, so that a test fails rather than hangs.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/RunCli.h"

namespace bmputil {

struct StoppedCli {
    CliResult result;
    double seconds = 0;  // from the signal to the program's end
};

// Sends `signal` to `cli` and waits for its end, killing it after `patience` seconds.
inline StoppedCli stopCli(StartedCli& cli, int signal, double patience = 5) {
    const pid_t pid = cli.pid();
    const auto start = std::chrono::steady_clock::now();
    ::kill(pid, signal);
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        const auto until = start + std::chrono::duration<double>(patience);
        while (!ended && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!ended) ::kill(pid, SIGKILL);
    });
    StoppedCli stopped;
    stopped.result = cli.wait();
    ended = true;
    watchdog.join();
    stopped.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return stopped;
}

}  // namespace bmputil
