#pragma once
// Runs the built bmputil-cli (its path is in BMPUTIL_CLI) and collects its exit status and output.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/TempFolder.h"

namespace bmputil {

struct CliResult {
    int exitCode = -1;
    bool endedBySignal = false;
    std::string out, err;
};

inline std::string cliPath() {
    const char* path = std::getenv("BMPUTIL_CLI");
    if (path == nullptr) throw std::runtime_error("BMPUTIL_CLI is not set");
    return path;
}

// A run of the program that has been started and not yet waited for.
class StartedCli {
  public:
    // Starts the program with `args` in the folder `cwd` under the locale `locale` (LC_ALL; messages are
    // Japanese under a Japanese locale, English otherwise); standard input is empty. `inChild`, when given,
    // runs in the child just before the program replaces it (to set a resource limit, for example).
    StartedCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
               const char* locale = "ja_JP.UTF-8", const std::function<void()>& inChild = {}) {
        const std::string outPath = this->outPath(), errPath = this->errPath();
        const std::string program = cliPath();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
            ::setenv("LC_ALL", locale, 1);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            if (inChild) inChild();
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    StartedCli(const StartedCli&) = delete;
    StartedCli& operator=(const StartedCli&) = delete;
    ~StartedCli() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // Waits for the program to end. The exit code is the shell's: 128 + the signal for a program that a
    // signal ended.
    CliResult wait() {
        int status = 0;
        if (::waitpid(std::exchange(pid_, 0), &status, 0) <= 0) throw std::runtime_error("waitpid failed");
        CliResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.endedBySignal = WIFSIGNALED(status);
        result.out = readFile(outPath());
        result.err = readFile(errPath());
        return result;
    }

  private:
    std::string outPath() const { return (capture_.path() / "out").string(); }
    std::string errPath() const { return (capture_.path() / "err").string(); }

    TempFolder capture_;
    pid_t pid_ = 0;
};

// Runs the program as StartedCli starts it and waits for its end.
inline CliResult runCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                        const char* locale = "ja_JP.UTF-8", const std::function<void()>& inChild = {}) {
    return StartedCli(args, cwd, locale, inChild).wait();
}

}  // namespace bmputil
