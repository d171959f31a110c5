// The linear scales of the pictures: from a value (points, tenths of a
// second, a count) to a coordinate of the picture and back, and the round
// values that an axis marks.
#pragma once

#include <cstdint>
#include <vector>

namespace hs::server {

class LinearScale {
public:
    // `low`..`high` onto `from`..`to` (either way round); a domain of no
    // width is widened by one above `low`.
    LinearScale(double low, double high, double from, double to);

    double operator()(double value) const { return from_ + (value - low_) * factor_; }
    double Invert(double coordinate) const { return low_ + (coordinate - from_) / factor_; }
    double Low() const { return low_; }
    double High() const { return high_; }

private:
    double low_, high_, from_, factor_;
};

// Round values (1, 2 or 5 times a power of ten) from `low` to `high`, both
// included when round, at most about `most` of them.
std::vector<double> RoundTicks(double low, double high, int most);

// Round durations (a second, 5 s, a minute, 15 min, an hour, ...) from 0 to
// `tenths`, in tenths of a second, at most about `most` of them.
std::vector<std::int64_t> DurationTicks(std::int64_t tenths, int most);

}  // namespace hs::server
