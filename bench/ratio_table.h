// The ratios the benchmarks are judged by: each compares two benchmarks of
// the same run, by bytes per second when both count bytes, else by time per
// iteration (the best repetition of each). The benchmark files register
// theirs next to the benchmarks.
#pragma once

#include <ostream>
#include <string>

namespace hs::bench {

class ResultCollector;

enum class Goal {
    SpeedAtLeast,         // subject's speed >= target x reference's
    SpeedPercentAtLeast,  // subject's speed >= target % of reference's
    SpeedAbove,           // subject faster than reference (target unused)
    TimeAtMost,           // subject's time <= target x reference's
    Info,                 // time ratio shown, no goal
};

struct Ratio {
    std::string label;
    std::string subject;    // benchmark name, as ResultCollector keys it
    std::string reference;  // benchmark name
    Goal goal;
    double target;
};

// Adds a ratio to the table; returns true so that it can initialise a
// namespace-scope constant.
bool AddRatio(Ratio ratio);

// Prints every ratio whose two benchmarks ran; returns the number of goals
// missed.
int PrintRatios(const ResultCollector& results, std::ostream& out);

}  // namespace hs::bench
