// Headers that claim huge pictures, read under a cap on the process's memory: each fails with one of the
// reader's errors, or decodes, without ever asking for memory that its file does not justify. Without the
// cap a reader that allocated first and checked later could pass on a machine with memory to spare.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/BmpFixtures.h"
#include "common/ChildRun.h"
#include "common/Sanitizer.h"
#include "picture/BmpReader.h"

namespace bmputil {
namespace {

using test::bmpBytes;
using test::BmpFixture;

// What the process uses for data now, from /proc/self/status (VmData, in kB).
rlim_t dataInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmData:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

BmpFixture fixture(unsigned bits, std::int32_t width, std::int32_t height, std::uint32_t compression = 0) {
    BmpFixture f;
    f.bits = bits;
    f.width = width;
    f.height = height;
    f.compression = compression;
    if (bits <= 8) f.table.assign(4u << bits, 0x80);
    if (compression == 3) f.masks[0] = 0xFF0000, f.masks[1] = 0xFF00, f.masks[2] = 0xFF, f.writeMasks = true;
    // Far fewer pixel bytes than any of these headers claims; run-length data is one end-of-bitmap mark.
    f.pixels = compression == 1 || compression == 2 ? std::vector<std::uint8_t>{0, 1}
                                                    : std::vector<std::uint8_t>(64, 0);
    return f;
}

TEST(HostileBmpTest, HugeClaimsStayWithinTheMemoryTheFileJustifies) {
#ifdef BMPUTIL_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory as data; the fuzz harness caps allocations";
#endif
    // Room for the largest picture a run-length file may claim (kRleMaxPixels at 3 bytes) and little else.
    const rlim_t cap = dataInUse() + 3 * kRleMaxPixels + (32u << 20);
    const std::string tooShort = "EReadError: ストリームからの読み込みエラー";
    const std::string invalid = "EInvalidGraphic: ビットマップイメージが不正です";
    BmpFixture hugeTable = fixture(8, 4, 4);
    hugeTable.coloursUsed = 0x40000000;  // a 4 GB colour table
    hugeTable.table.clear();
    struct Case {
        const char* name;
        std::vector<std::byte> file;
        std::string error;
    } cases[] = {
        {"24 bits, 20000 square", bmpBytes(fixture(24, 20000, 20000)), tooShort},
        {"24 bits, 2^31-1 square", bmpBytes(fixture(24, INT_MAX, INT_MAX)), tooShort},
        {"32-bit fields, 30000 square top-down", bmpBytes(fixture(32, 30000, -30000, 3)), tooShort},
        {"1 bit, 2^31-1 by 8", bmpBytes(fixture(1, INT_MAX, 8)), tooShort},
        {"8 bits, one row of 2^30", bmpBytes(fixture(8, 1 << 30, 1)), tooShort},
        {"colour table of 2^30 entries", bmpBytes(hugeTable), tooShort},
        {"RLE8, 20000 square", bmpBytes(fixture(8, 20000, 20000, 1)), invalid},
        {"RLE4, 2^31-1 square", bmpBytes(fixture(4, INT_MAX, INT_MAX, 2)), invalid},
        {"RLE8, one row of 2^30", bmpBytes(fixture(8, 1 << 30, 1, 1)), invalid},
        {"RLE8 at the bound, 4096 square", bmpBytes(fixture(8, 4096, 4096, 1)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorInChild([&] { readBmp(std::span(c.file)); }, RLIMIT_DATA, cap), c.error);
    }
}

}  // namespace
}  // namespace bmputil
