/*
 * Checks shareWork, which splits the indices from 0 to count into pieces and runs the callback on
 * each piece with its range and a worker number. The pieces are shared between the calling thread
 * and an optional HelperThread. The tests check that each index is visited exactly once over
 * several counts and piece sizes, and that the helper really takes pieces as worker 1. They also
 * check that an exception thrown in either thread reaches the caller and leaves the helper usable.
 */
#include "mapgen/HelperThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/ExpectThrow.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

TEST(HelperThread, SharedWorkCoversEveryIndexOnce) {
    HelperThread helper;
    for (HelperThread* withHelper : {&helper, static_cast<HelperThread*>(nullptr)}) {
        // 31, 32 and 33 sit either side of one whole piece of 32, so a short last piece, an exact
        // multiple and one index over are all covered; 0 checks an empty range.
        for (const int count : {0, 1, 31, 32, 33, 1000}) {
            for (const int piece : {1, 32}) {
                SCOPED_TRACE(testing::Message()
                             << count << " in pieces of " << piece
                             << (withHelper != nullptr ? " with" : " without") << " a helper");
                std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
                shareWork(withHelper, count, piece, [&](int from, int to, int) {
                    if (withHelper != nullptr) {
                        // Only with a helper is each range held to the piece size.
                        EXPECT_LE(to - from, piece);
                    }
                    for (int i = from; i < to; ++i) ++visits[static_cast<std::size_t>(i)];
                });
                // A missed index reads 0 and one run twice reads 2.
                for (int i = 0; i < count; ++i) EXPECT_EQ(visits[static_cast<std::size_t>(i)], 1) << i;
            }
        }
    }
}

TEST(HelperThread, HelperTakesPartOfTheWork) {
    HelperThread helper;
    std::atomic<bool> helped = false;
    shareWork(&helper, 64, 1, [&](int, int, int worker) {
        if (worker == 1) helped = true;
        // This thread holds on to its first piece until the helper has taken one (or ten seconds pass).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (worker == 0 && !helped && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    });
    EXPECT_TRUE(helped);
}

// The error reaches the caller whichever thread meets it, and the helper can be used again afterwards.
TEST(HelperThread, ErrorOfEitherThreadReachesTheCaller) {
    HelperThread helper;
    for (const int failing : {0, 17, 63}) {
        SCOPED_TRACE(failing);
        EXPECT_THROW_MSG(shareWork(&helper, 64, 1,
                                   [&](int from, int, int) {
                                       std::this_thread::sleep_for(std::chrono::microseconds(200));
                                       if (from == failing) throw EWriteError();
                                   }),
                         EWriteError, "ストリームへの書き込みエラー");
    }
    std::atomic<int> done = 0;
    shareWork(&helper, 64, 1, [&](int, int, int) { ++done; });
    EXPECT_EQ(done, 64);
}

}  // namespace
}  // namespace bmputil
