#pragma once
// Runs the built bmputil-cli (its path is in BMPUTIL_CLI) and collects its exit status and output.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/TempFolder.h"

namespace bmputil {

struct CliResult {
    int exitCode = -1;
    std::string out, err;
};

inline std::string cliPath() {
    const char* path = std::getenv("BMPUTIL_CLI");
    if (path == nullptr) throw std::runtime_error("BMPUTIL_CLI is not set");
    return path;
}

// Runs the program with `args` in the folder `cwd` under the locale `locale` (LC_ALL; messages are Japanese
// under a Japanese locale, English otherwise); standard input is empty.
inline CliResult runCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                        const char* locale = "ja_JP.UTF-8") {
    TempFolder capture;
    const std::string outPath = (capture.path() / "out").string();
    const std::string errPath = (capture.path() / "err").string();
    const std::string program = cliPath();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::setenv("LC_ALL", locale, 1);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
    CliResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace bmputil
