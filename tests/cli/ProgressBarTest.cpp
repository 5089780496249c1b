/*
 * Tests ProgressBar by driving a bar over a temporary file and reading back every byte it wrote:
 * it redraws in place, ends its line, draws only when the percentage moves, and stays silent when
 * disabled.
 */
#include "cli/ProgressBar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace bmputil {
namespace {

// What a bar writes to a scratch file while `use` drives it, the bar's end included.
std::string drawn(bool enabled, const std::function<void(ProgressBar&)>& use) {
    std::FILE* file = std::tmpfile();
    {
        // The inner scope destroys the bar before the file is measured, so whatever it writes when
        // it ends is counted too.
        ProgressBar bar(enabled, file);
        use(bar);
    }
    // The write position after the bar ends equals the number of bytes written.
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    const std::size_t read = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(read);
    return text;
}

TEST(ProgressBarTest, RedrawsInPlaceAndEndsTheLine) {
    const std::string text = drawn(true, [](ProgressBar& bar) {
        bar.update(1, 2);
        bar.update(2, 2);
    });
    EXPECT_EQ(text,
              "\r[####################....................]  50%  1/2 tiles"
              "\r[########################################] 100%  2/2 tiles\n");
}

TEST(ProgressBarTest, UnfinishedBarGivesUpItsLine) {
    const std::string text = drawn(true, [](ProgressBar& bar) { bar.update(1, 3); });
    EXPECT_EQ(text.back(), '\n');
}

TEST(ProgressBarTest, DrawsOnlyWhenThePercentageMoves) {
    const std::string text = drawn(true, [](ProgressBar& bar) {
        for (int done = 1; done <= 10000; ++done) bar.update(done, 10000);
    });
    // Updates 1 to 10000 pass through the percentages 0 to 100, which is 101 values, so each gets
    // one redraw begun by '\r'.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 101);
}

TEST(ProgressBarTest, DisabledBarIsSilent) {
    EXPECT_EQ(drawn(false, [](ProgressBar& bar) { bar.update(1, 3); }), "");
}

}  // namespace
}  // namespace bmputil
