// The dithered source hands out the very rows of one diffusion down the picture, whether the band after the
// one handed out is dithered ahead on the helper thread or each band when it is asked for; and what stops
// or fails in either thread is raised when the band concerned is asked for.

#include "mapgen/DitheredSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/ExpectThrow.h"
#include "picture/Palette.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Bands = std::vector<std::pair<int, int>>;  // top, count

constexpr int kWidth = 37, kHeight = 600;

// Smooth colour under a grain of noise, so that the diffusion has something to carry everywhere.
Picture grainyPicture() {
    Bitmap bitmap(kWidth, kHeight);
    std::uint32_t noise = 2024;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x) {
            noise = noise * 1664525u + 1013904223u;
            bitmap.row(y)[x] = static_cast<std::uint8_t>((x * 5 + y) % 256 ^ (noise >> 27));
        }
    return Picture(std::move(bitmap));
}

Ditherer ditherer() {
    return Ditherer(std::vector<Rgb>(colours256().begin(), colours256().end()), kWidth);
}

// The rows of each band as one ditherer run over the picture gives them, row after row: afresh at the top
// and wherever a band does not follow the one before.
std::vector<Bytes> diffusedOnce(const Picture& picture, const Bands& bands) {
    Ditherer reference = ditherer();
    std::vector<Bytes> rows;
    int next = 0;
    for (const auto& [top, count] : bands) {
        if (top != next || top == 0) reference.restart();
        Bytes band(static_cast<std::size_t>(kWidth * count));
        for (int y = 0; y < count; ++y)
            reference.row(picture.bitmap().row(top + y), band.data() + kWidth * y);
        rows.push_back(std::move(band));
        next = top + count;
    }
    return rows;
}

// A picture source that records the bands asked of it and may meet a fault at one of them.
class FaultySource final : public TileSource {
  public:
    FaultySource(const Picture& picture, int faultAt, std::function<void()> fault)
        : inner_(picture), faultAt_(faultAt), fault_(std::move(fault)) {}
    int width() const override { return inner_.width(); }
    int height() const override { return inner_.height(); }
    SourceBand band(int top, int count) override {
        if (top == faultAt_ && fault_) fault_();
        return inner_.band(top, count);
    }
    void checkBand() const override {}

  private:
    PictureSource inner_;
    int faultAt_;
    std::function<void()> fault_;
};

Bytes rowsOf(const SourceBand& band) {
    if (band.count == 0) return {};
    return Bytes(band.first, band.first + static_cast<std::ptrdiff_t>(kWidth * band.count));
}

TEST(DitheredSource, BandsAreRowsOfOneDiffusion) {
    const struct {
        const char* name;
        Bands bands;
    } cases[] = {
        {"bands of a tile row, the last one shorter", {{0, 256}, {256, 256}, {512, 88}}},
        {"strips, each tile's last one shorter than the one dithered ahead",
         {{0, 40}, {40, 40}, {80, 23}, {103, 40}, {143, 40}, {183, 23}, {206, 40}}},
        {"one band, then one taller than the one dithered ahead", {{0, 100}, {100, 300}, {400, 200}}},
        {"a band asked for again starts afresh", {{0, 150}, {150, 150}, {0, 150}, {150, 150}}},
        {"a band further down starts afresh", {{0, 100}, {300, 100}, {400, 100}}},
        {"an empty band past the picture", {{0, 300}, {300, 300}, {600, 0}}},
    };
    const Picture picture = grainyPicture();
    for (const auto& c : cases) {
        const std::vector<Bytes> expected = diffusedOnce(picture, c.bands);
        for (const bool ahead : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (ahead ? ", dithered ahead" : ", dithered when asked"));
            PictureSource inner(picture);
            DitheredSource source(inner, ditherer(), ahead);
            for (std::size_t i = 0; i < c.bands.size(); ++i) {
                const auto [top, count] = c.bands[i];
                const SourceBand band = source.band(top, count);
                EXPECT_EQ(band.top, top);
                EXPECT_EQ(band.count, count);
                EXPECT_TRUE(band.stored);
                EXPECT_TRUE(rowsOf(band) == expected[i]) << "band at " << top;
            }
        }
    }
}

// A stop asked for, or a read that fails, while the second band is read (ahead, as the first is handed
// out, or when it is asked for): the first band comes out whole, and asking for the second raises the
// error. A stop is seen by the dithering itself, which looks at it every 256 rows.
TEST(DitheredSource, FaultsOfTheNextBandAreRaisedWhenItIsAskedFor) {
    const struct {
        const char* name;
        std::function<void()> fault;
        std::string error;
    } cases[] = {
        {"a stop", [] { requestStop(SIGINT); }, EAbort().what()},
        {"a read error", [] { throw EReadError(); }, EReadError().what()},
    };
    const Picture picture = grainyPicture();
    const Bands bands{{0, 300}, {300, 300}};
    const std::vector<Bytes> expected = diffusedOnce(picture, bands);
    for (const auto& c : cases) {
        for (const bool ahead : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (ahead ? ", dithered ahead" : ", dithered when asked"));
            FaultySource inner(picture, 300, c.fault);
            DitheredSource source(inner, ditherer(), ahead);
            EXPECT_TRUE(rowsOf(source.band(0, 300)) == expected[0]);
            try {
                source.band(300, 300);
                ADD_FAILURE() << "no error";
            } catch (const Exception& error) {
                EXPECT_EQ(error.what(), c.error);
            }
            requestStop(0);
        }
    }
}

}  // namespace
}  // namespace bmputil
