// The "top" hold's reason keeps the rank at arrival, read back as written
// and from no other text.
#include <gtest/gtest.h>

#include "server/weighing/top_reason.h"

namespace hs::server {
namespace {

TEST(TopReason, KeepsTheRankAtArrivalAndReadsItBackFromItsOwnTextOnly) {
    EXPECT_EQ(TopReason(10, 3), "top: would enter the top 10 of its board (rank 3)");
    EXPECT_EQ(RankOfTopReason(TopReason(10, 3)), 3);
    EXPECT_EQ(RankOfTopReason(TopReason(1000, 999)), 999);
    const char* others[] = {
        "outlier: 99.0 points per second (rank 3)",
        "top: would enter the top 10 of its board (rank )",
        "top: would enter the top 10 of its board (rank 3",
        "top: would enter the top 10 of its board (rank -3)",
        "top: would enter the top 10 of its board (rank 3x)",
        "top: would enter the top 10 of its board (rank 99999999999999999999)",
        "top: rank 1",
        "top",
        "",
    };
    for (const char* other : others) EXPECT_FALSE(RankOfTopReason(other)) << other;
}

}  // namespace
}  // namespace hs::server
