#pragma once
// What the harnesses share: a broken invariant stops the run with a message and a crash that libFuzzer
// records, with the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace bmputil::fuzz {

[[noreturn]] inline void finding(std::string_view what) {
    std::fprintf(stderr, "FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void check(bool holds, std::string_view what) {
    if (!holds) finding(what);
}

// Reports an exception that none of the expected kinds matched.
[[noreturn]] inline void unexpectedException() {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FINDING: unexpected exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "FINDING: unexpected exception of unknown type\n");
    }
    std::abort();
}

}  // namespace bmputil::fuzz
