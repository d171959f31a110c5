// A limit of posts per key (a machine UID, a client address) in any window
// of one minute. Thread-safe; memory grows with the keys seen in the last
// minute only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hs::server {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // postsPerMinute 0: no limit.
    explicit RateLimiter(std::uint32_t postsPerMinute);

    // True when one more post for `key` is within the limit (and counts it);
    // false when `key` already made postsPerMinute posts in the last minute
    // (the refused post is not counted).
    bool Allow(std::string_view key, Clock::time_point now = Clock::now());

    std::size_t TrackedKeys() const;

private:
    void ForgetIdle(Clock::time_point now);

    const std::uint32_t limit_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> posts_;
    Clock::time_point lastSweep_{};
};

}  // namespace hs::server
