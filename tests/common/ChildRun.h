#pragma once
// Runs a piece of the engine in a forked child under a resource limit and reports the error it met as text.
// Under a file size limit SIGXFSZ is ignored, so a write past the limit falls short instead of killing the
// process: what a full disk looks like to the program. Under a data limit an allocation past it fails.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "support/Exceptions.h"

namespace bmputil {

inline constexpr rlim_t kNoLimit = RLIM_INFINITY;

// "" when `body` returned, otherwise the class of the error and its message, "EWriteError: ...".
inline std::string errorOf(const std::function<void()>& body) {
    try {
        body();
        return "";
    } catch (const EWriteError& e) {
        return std::string("EWriteError: ") + e.what();
    } catch (const EFCreateError& e) {
        return std::string("EFCreateError: ") + e.what();
    } catch (const EReadError& e) {
        return std::string("EReadError: ") + e.what();
    } catch (const EInvalidGraphic& e) {
        return std::string("EInvalidGraphic: ") + e.what();
    } catch (const std::bad_alloc&) {
        return "bad_alloc";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

using Resource = decltype(RLIMIT_FSIZE);

// errorOf(body) in a child whose `resource` is limited to `limit` (RLIMIT_FSIZE: bytes of any one file;
// RLIMIT_DATA: bytes of data and heap).
inline std::string errorInChild(const std::function<void()>& body, Resource resource, rlim_t limit) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(pipeEnds[0]);
        const rlimit limits{limit, limit};
        ::signal(SIGXFSZ, SIG_IGN);
        std::string report = ::setrlimit(resource, &limits) == 0 ? errorOf(body) : "setrlimit failed";
        // A pipe is no file, so a file size limit does not cut the report.
        const bool sent =
            ::write(pipeEnds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    ::close(pipeEnds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child did not finish normally: " + report);
    return report;
}

}  // namespace bmputil
