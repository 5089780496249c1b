// Any text through StrToInt, against a reference reading written here from the documented grammar: leading
// bytes 0x01 to 0x20, an optional sign, then decimal digits or "$", "x", "X", "0x", "0X" and hexadecimal
// digits, in the signed 32-bit range. A value read back from its decimal text is the same value; a refusal
// is EConvertError naming the text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "support/Exceptions.h"
#include "support/StrToInt.h"

namespace bmputil::fuzz {
namespace {

int digitOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

std::optional<std::int64_t> reference(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 1 &&
           static_cast<unsigned char>(text[i]) <= 0x20)
        ++i;
    std::int64_t sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
    int base = 10;
    if (text.substr(i).starts_with("0x") || text.substr(i).starts_with("0X")) {
        base = 16, i += 2;
    } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16, i += 1;
    }
    if (i == text.size()) return std::nullopt;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitOf(text[i]);
        if (digit >= base) return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > (std::int64_t{1} << 31)) return std::nullopt;
    }
    const std::int64_t value = sign * magnitude;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return value;
}

}  // namespace
}  // namespace bmputil::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace bmputil;
    using namespace bmputil::fuzz;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int64_t> expected = reference(text);
    try {
        const std::int32_t value = StrToInt(text);
        check(expected.has_value(), "StrToInt took a text the reference refuses: " + text);
        check(value == *expected, "StrToInt and the reference read different values from " + text);
        check(StrToInt(std::to_string(value)) == value, "the decimal text of a value reads back differently");
    } catch (const EConvertError& e) {
        check(!expected.has_value(), "StrToInt refused a text the reference takes: " + text);
        // what() is a C string, so the text shows up to its first null byte.
        const std::string expectedMessage = "'" + text + "' は整数ではありません";
        check(std::strcmp(e.what(), expectedMessage.c_str()) == 0,
              "the conversion error does not name the text");
    } catch (...) {
        unexpectedException();
    }
    return 0;
}
