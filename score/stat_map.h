// A histogram of an entry: key -> value, ascending by signed key, each key
// once. The pairs are kept in one sorted array, in the order the files and
// the report store them, so that a load fills it in one pass and a save
// writes it in one: a game adds a new key far less often than a file is
// loaded, and inserting one moves a few KiB at most.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace hs {

// One key and its value, laid out as a stored pair (key, then value).
struct StatPair {
    std::int32_t first;
    std::int32_t second;

    friend bool operator==(const StatPair& a, const StatPair& b) {
        return a.first == b.first && a.second == b.second;
    }
    friend bool operator!=(const StatPair& a, const StatPair& b) { return !(a == b); }
};
static_assert(sizeof(StatPair) == 8 && std::is_trivially_copyable<StatPair>::value,
              "a StatPair is stored as 8 bytes");

class StatMap {
public:
    using key_type = std::int32_t;
    using mapped_type = std::int32_t;
    using value_type = StatPair;
    using iterator = std::vector<value_type>::const_iterator;
    using const_iterator = iterator;
    using size_type = std::size_t;

    StatMap() = default;
    // As a map is made of a list: a key that comes twice keeps its first value.
    StatMap(std::initializer_list<value_type> pairs) : pairs_(pairs) { Normalise(); }
    StatMap& operator=(std::initializer_list<value_type> pairs) {
        pairs_.assign(pairs);
        Normalise();
        return *this;
    }

    // The value of `key`, made 0 first when the key is new.
    std::int32_t& operator[](std::int32_t key) {
        auto at = std::lower_bound(pairs_.begin(), pairs_.end(), key,
                                   [](const value_type& pair, std::int32_t k) { return pair.first < k; });
        if (at == pairs_.end() || at->first != key) at = pairs_.insert(at, value_type{key, 0});
        return at->second;
    }

    std::size_t size() const { return pairs_.size(); }
    bool empty() const { return pairs_.empty(); }
    void clear() { pairs_.clear(); }
    const_iterator begin() const { return pairs_.begin(); }
    const_iterator end() const { return pairs_.end(); }

    // Takes `pairs` in the order they were stored: ascending keys are kept
    // as they are; otherwise they are sorted, and a key that comes twice
    // keeps its first value, as inserting them one by one would.
    void AssignStored(std::vector<value_type>&& pairs) {
        pairs_ = std::move(pairs);
        Normalise();
    }

    friend bool operator==(const StatMap& a, const StatMap& b) { return a.pairs_ == b.pairs_; }
    friend bool operator!=(const StatMap& a, const StatMap& b) { return !(a == b); }

private:
    void Normalise() {
        const auto less = [](const value_type& a, const value_type& b) { return a.first < b.first; };
        const auto notAscending = [](const value_type& a, const value_type& b) {
            return a.first >= b.first;
        };
        if (std::adjacent_find(pairs_.begin(), pairs_.end(), notAscending) == pairs_.end()) return;
        std::stable_sort(pairs_.begin(), pairs_.end(), less);
        const auto same = [](const value_type& a, const value_type& b) { return a.first == b.first; };
        pairs_.erase(std::unique(pairs_.begin(), pairs_.end(), same), pairs_.end());
    }

    std::vector<value_type> pairs_;
};

}  // namespace hs
