// The slowing of repeated failed logins to the console, from one client
// address and for one account name alike: the first few failures of each
// cost nothing, each one after them makes the next try wait twice as long
// as the one before (1 s, 2 s, 4 s, ... at most 15 minutes). A try while
// either waits is refused without looking at the password. Failures are
// forgotten an hour after the last one, and a login that succeeds forgets
// its name's and its address's. Held in memory (a restart forgets them),
// for at most kMostKept names and as many addresses: past that, those of
// fewer failures than the free ones are forgotten first. Safe from many
// threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace hs::server {

class LoginThrottle {
public:
    static constexpr int kFreeFailures = 5;
    static constexpr std::int64_t kLongestWait = 900;
    static constexpr std::int64_t kForgetAfter = 3600;
    static constexpr std::size_t kMostKept = 10000;

    // Seconds until a try of this name from this address is taken (0: now).
    std::int64_t WaitFor(const std::string& address, const std::string& name, std::int64_t now);
    // Counts a failure; the failures now counted for the name and for the address.
    std::pair<int, int> Failed(const std::string& address, const std::string& name, std::int64_t now);
    void Succeeded(const std::string& address, const std::string& name);

private:
    struct Failures {
        int count = 0;
        std::int64_t lastAt = 0;
        std::int64_t nextAt = 0;  // no try before this
    };
    Failures& Count(std::map<std::string, Failures>& of, const std::string& key, std::int64_t now);
    void Forget(std::int64_t now);
    static void Trim(std::map<std::string, Failures>& of);

    std::mutex mutex_;
    std::map<std::string, Failures> byAddress_;
    std::map<std::string, Failures> byName_;
    std::int64_t forgottenAt_ = 0;
};

}  // namespace hs::server
