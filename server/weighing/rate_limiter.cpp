#include "server/weighing/rate_limiter.h"

namespace hs::server {

namespace {

constexpr RateLimiter::Clock::duration kWindow = std::chrono::minutes(1);

}  // namespace

RateLimiter::RateLimiter(std::uint32_t postsPerMinute) : limit_(postsPerMinute) {}

bool RateLimiter::Allow(std::string_view key, Clock::time_point now) {
    if (limit_ == 0) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (now - lastSweep_ >= kWindow) ForgetIdle(now);
    std::deque<Clock::time_point>& posts = posts_[std::string(key)];
    while (!posts.empty() && now - posts.front() >= kWindow) posts.pop_front();
    if (posts.size() >= limit_) return false;
    posts.push_back(now);
    return true;
}

std::size_t RateLimiter::TrackedKeys() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_.size();
}

// Drops the keys with no post in the last minute; run at most once a minute,
// so the cost is shared out over the posts of that minute.
void RateLimiter::ForgetIdle(Clock::time_point now) {
    for (auto it = posts_.begin(); it != posts_.end();) {
        if (it->second.empty() || now - it->second.back() >= kWindow)
            it = posts_.erase(it);
        else
            ++it;
    }
    lastSweep_ = now;
}

}  // namespace hs::server
