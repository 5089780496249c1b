// Any text through the angle parser and its number reader. The parser never throws and leaves the
// floating-point environment as it found it; a leading letter never changes its result; a text without a
// digit, "." or "-" gives +0. The number reader agrees with the C library's strtod on what it consumed.

#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "FuzzCheck.h"
#include "angle/AngleUnit.h"
#include "angle/NumberReader.h"

namespace bmputil::fuzz {
namespace {

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double parse(const std::string& text) {
    try {
        const double degrees = DmsToDegrees(text.c_str());
        check(std::fegetround() == FE_TONEAREST, "DmsToDegrees changed the rounding mode");
        return degrees;
    } catch (...) {
        unexpectedException();
    }
}

void checkParser(const std::string& text) {
    const double degrees = parse(text);
    // The text ends at its first null byte, as the parser sees it.
    const std::string seen(text.c_str());
    if (seen.find_first_of("0123456789.-") == std::string::npos)
        check(sameBits(degrees, 0.0), "a text without a number did not give +0");
    check(sameBits(parse("N" + text), degrees), "a leading letter changed the result");
}

// Whether `value` is what a correctly rounded reading gives, up to the one rounding step that scaling in
// extended precision may add.
bool closeTo(double value, double reference) {
    if (std::isnan(reference)) return std::isnan(value) && std::signbit(value) == std::signbit(reference);
    if (value == reference) return std::signbit(value) == std::signbit(reference);
    constexpr double kMax = std::numeric_limits<double>::max();
    if (std::isinf(value) || std::isinf(reference)) {
        const double finite = std::isinf(value) ? reference : value;
        return std::signbit(value) == std::signbit(reference) && std::fabs(finite) >= kMax * (1 - 1e-15);
    }
    const double tolerance =
        std::max(std::fabs(reference) * 5e-16, 2 * std::numeric_limits<double>::denorm_min());
    return std::fabs(value - reference) <= tolerance;
}

void checkNumberReader(const std::string& text) {
    const NumberRead read = readNumber(text);
    check(read.length <= text.size(), "the number reader consumed more than the text");
    if (read.length == 0) {
        check(sameBits(read.value, 0.0), "no number read but the value is not +0");
        return;
    }
    const std::string consumed = text.substr(0, read.length);
    if (consumed.find('\0') != std::string::npos) finding("the number reader consumed a null byte");
    const double reference = std::strtod(consumed.c_str(), nullptr);
    check(closeTo(read.value, reference), "the number reader disagrees with strtod on " + consumed);
}

}  // namespace
}  // namespace bmputil::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    bmputil::fuzz::checkParser(text);
    bmputil::fuzz::checkNumberReader(text);
    return 0;
}
