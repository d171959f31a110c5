/*
 * Checks RateLimiter through Allow, whose caller supplies the time, so the tests reach the edges
 * of the minute without sleeping. They cover the sliding window of each key, the limit of zero
 * together with the dropping of idle keys, and several threads on one key. Each test builds its
 * own limiter, so no counts carry over.
 */
#include "server/weighing/rate_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace hs::server {
namespace {

using std::chrono::seconds;

TEST(RateLimiterTest, AtMostTheLimitInAnyMinutePerKey) {
    const RateLimiter::Clock::time_point t0{};
    RateLimiter limiter(3);
    EXPECT_TRUE(limiter.Allow("uid-a", t0));
    EXPECT_TRUE(limiter.Allow("uid-a", t0 + seconds(10)));
    EXPECT_TRUE(limiter.Allow("uid-a", t0 + seconds(20)));
    EXPECT_FALSE(limiter.Allow("uid-a", t0 + seconds(30)));      // a 4th within the minute
    EXPECT_TRUE(limiter.Allow("uid-b", t0 + seconds(30)));       // another key is on its own
    EXPECT_FALSE(limiter.Allow("uid-a", t0 + seconds(59)));      // refused posts do not count...
    EXPECT_TRUE(limiter.Allow("uid-a", t0 + seconds(60)));       // ...the first has left the window
    // The window holds the posts of 10, 20 and 60 s here. A counter that started afresh each
    // minute would let this one through.
    EXPECT_FALSE(limiter.Allow("uid-a", t0 + seconds(61)));
    EXPECT_TRUE(limiter.Allow("uid-a", t0 + seconds(70)));
}

TEST(RateLimiterTest, ZeroMeansNoLimitAndIdleKeysAreForgotten) {
    const RateLimiter::Clock::time_point t0{};
    RateLimiter unlimited(0);
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(unlimited.Allow("k", t0));

    RateLimiter limiter(1);
    for (int i = 0; i < 500; ++i) limiter.Allow("address-" + std::to_string(i), t0 + seconds(i % 30));
    EXPECT_EQ(limiter.TrackedKeys(), 500u);
    EXPECT_TRUE(limiter.Allow("late", t0 + seconds(120)));
    // The youngest of the 500 keys is 91 s old by now, so the call for "late" dropped them all.
    EXPECT_EQ(limiter.TrackedKeys(), 1u);
}

// Many threads on one key: exactly the limit gets through.
TEST(RateLimiterTest, ThreadsShareOneCount) {
    RateLimiter limiter(100);
    // One fixed time for all 400 tries keeps any post from leaving the window during the run.
    const auto now = RateLimiter::Clock::now();
    std::atomic<int> allowed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (limiter.Allow("shared", now)) ++allowed;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(allowed.load(), 100);
}

}  // namespace
}  // namespace hs::server
