// The upload's progress bar against libcurl's progress calls.
#include "tessery/detail/UploadProgress.h"

#include <gtest/gtest.h>

#include <vector>

TEST(UploadProgress, MovesOnEvery101stCallWhenBothCountsAreKnown)
{
    Tessery::UploadProgress progress;
    struct Call
    {
        int64_t total;
        int64_t sent;
    };
    // Which of 404 calls hand a fraction over, and which: the 101st, 202nd, ... while the
    // counts are known; a call due while the total is unknown passes nothing and the count
    // starts again.
    std::vector<std::pair<int, float>> moved;
    for (int call = 1; call <= 404; ++call)
    {
        const Call counts = call <= 202   ? Call{1000, call}
                            : call <= 303 ? Call{0, 0}
                                          : Call{400, 100};
        if (const std::optional<float> fraction = progress.OnCall(counts.total, counts.sent))
            moved.emplace_back(call, *fraction);
    }
    const std::vector<std::pair<int, float>> expected = {
        {101, 0.101f}, {202, 0.202f}, {404, 0.25f}};
    EXPECT_EQ(moved, expected);

    // A new transfer counts from nothing.
    progress.Reset();
    for (int call = 1; call <= 100; ++call)
        EXPECT_FALSE(progress.OnCall(10, 5)) << call;
    EXPECT_EQ(progress.OnCall(10, 5), std::optional<float>(0.5f));
}
