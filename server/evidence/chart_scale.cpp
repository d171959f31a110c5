/*
 * Maps values to picture coordinates and picks the round values that an axis marks, as plain
 * numbers or as durations.
 */
#include "server/evidence/chart_scale.h"

#include <cmath>

namespace hs::server {

// factor_ is worked out from low_ and high_, so the class must declare those two before it:
// members are set in the order of declaration.
LinearScale::LinearScale(double low, double high, double from, double to)
    : low_(low), high_(high > low ? high : low + 1), from_(from), factor_((to - from) / (high_ - low_)) {}

std::vector<double> RoundTicks(double low, double high, int most) {
    std::vector<double> ticks;
    if (!(high > low) || most < 1) return {low};
    const double rough = (high - low) / most;
    // From 0 to 4,393 with 5 ticks the rough step is 878.6 and the power 100; the first factor
    // that reaches it is 10, so the ticks are 0, 1,000 and on to 4,000.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough) break;
    }
    // The sliver of a step added to the end keeps a last tick that repeated adding has pushed just
    // past it.
    for (double tick = std::ceil(low / step) * step; tick <= high + step * 1e-9; tick += step)
        ticks.push_back(std::abs(tick) < step * 1e-9 ? 0.0 : tick);
    return ticks;
}

std::vector<std::int64_t> DurationTicks(std::int64_t tenths, int most) {
    // In tenths: 1 s, 2 s, 5 s, 10 s, 15 s, 30 s, 1 min, 2, 5, 10, 15, 30
    // min, 1 h, 2 h, 5 h, 10 h, and days beyond.
    static const std::int64_t kSteps[] = {10,    20,    50,     100,    150,    300,    600,     1200,   3000,
                                          6000,  9000,  18000,  36000,  72000,  180000, 360000,  864000};
    std::int64_t step = kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
    for (const std::int64_t candidate : kSteps)
        if (candidate * most >= tenths) {
            step = candidate;
            break;
        }
    while (step * most < tenths) step *= 2;
    std::vector<std::int64_t> ticks;
    for (std::int64_t tick = 0; tick <= tenths; tick += step) ticks.push_back(tick);
    return ticks;
}

}  // namespace hs::server
