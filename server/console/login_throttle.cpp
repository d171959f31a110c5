/*
 * Keeps two tables of failed tries, by address and by name, under one mutex. A caller asks WaitFor
 * before checking a password and then reports the outcome with Failed or Succeeded; the longer of
 * the two waits counts. Times come from the caller, in seconds.
 */
#include "server/console/login_throttle.h"

#include <algorithm>

namespace hs::server {

namespace {

// The fifth failure gives 1 s, the sixth 2 s, the fourteenth 512 s; the fifteenth would give 1024
// and is cut to 900. Capping the doublings at 20 keeps the shift within 64 bits.
std::int64_t Wait(int count) {
    if (count < LoginThrottle::kFreeFailures) return 0;
    const int doublings = std::min(count - LoginThrottle::kFreeFailures, 20);
    return std::min<std::int64_t>(std::int64_t{1} << doublings, LoginThrottle::kLongestWait);
}

}  // namespace

LoginThrottle::Failures& LoginThrottle::Count(std::map<std::string, Failures>& of, const std::string& key,
                                              std::int64_t now) {
    Failures& failures = of[key];
    if (failures.count && now - failures.lastAt >= kForgetAfter) failures = Failures{};
    return failures;
}

void LoginThrottle::Forget(std::int64_t now) {
    // Walks both tables at most once a minute, not on every try.
    if (now - forgottenAt_ < 60) return;
    forgottenAt_ = now;
    for (auto* of : {&byAddress_, &byName_}) {
        for (auto it = of->begin(); it != of->end();)
            it = now - it->second.lastAt >= kForgetAfter ? of->erase(it) : std::next(it);
    }
}

void LoginThrottle::Trim(std::map<std::string, Failures>& of) {
    if (of.size() < kMostKept) return;
    for (auto it = of.begin(); it != of.end();)
        it = it->second.count < kFreeFailures ? of.erase(it) : std::next(it);
}

std::int64_t LoginThrottle::WaitFor(const std::string& address, const std::string& name, std::int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    Forget(now);
    std::int64_t wait = 0;
    for (auto [of, key] : {std::pair{&byAddress_, &address}, std::pair{&byName_, &name}}) {
        const auto found = of->find(*key);
        // The sweep may lag by up to a minute, so the age is tested here too.
        if (found != of->end() && now - found->second.lastAt < kForgetAfter)
            wait = std::max(wait, found->second.nextAt - now);
    }
    return wait;
}

std::pair<int, int> LoginThrottle::Failed(const std::string& address, const std::string& name, std::int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Trimming comes before Count, because erasing an entry afterwards could invalidate the
    // references held below.
    Trim(byName_);
    Trim(byAddress_);
    Failures& forName = Count(byName_, name, now);
    Failures& fromAddress = Count(byAddress_, address, now);
    for (Failures* failures : {&forName, &fromAddress}) {
        ++failures->count;
        failures->lastAt = now;
        failures->nextAt = now + Wait(failures->count);
    }
    return {forName.count, fromAddress.count};
}

void LoginThrottle::Succeeded(const std::string& address, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    byAddress_.erase(address);
    byName_.erase(name);
}

}  // namespace hs::server
