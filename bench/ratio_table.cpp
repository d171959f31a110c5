/*
 * Collects pairs of benchmarks while namespace-scope constants are initialised, then turns the
 * collector's best figures into one speed quotient a pair and prints it against its goal. The runs
 * must have been reported to the collector before the printing. A pair lacking figures on either
 * side is left out of both the table and the count of misses.
 */
#include "bench/ratio_table.h"

#include <cstdio>
#include <vector>

#include "bench/result_collector.h"

namespace hs::bench {

namespace {

// Built on first use, so a constant in another source file can register whatever the order in
// which the files are initialised.
std::vector<Ratio>& Ratios() {
    static std::vector<Ratio> ratios;
    return ratios;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

bool AddRatio(Ratio ratio) {
    Ratios().push_back(std::move(ratio));
    return true;
}

int PrintRatios(const ResultCollector& results, std::ostream& out) {
    int missed = 0;
    char line[256];
    std::snprintf(line, sizeof line, "%-68s %10s %10s  %s\n", "Ratio (best repetition of each)",
                  "measured", "target", "met");
    out << "\n" << line << std::string(96, '-') << "\n";
    for (const Ratio& r : Ratios()) {
        // The subject's speed over the reference's.
        double speed = 0;
        // Rates come first since they allow for different sizes: 4 times the bytes in 4.4 times
        // the time is a speed of 0.909, which TimeAtMost shows as 1.100x.
        const double subjectRate = results.BestBytesPerSecond(r.subject);
        const double referenceRate = results.BestBytesPerSecond(r.reference);
        const double subjectTime = results.BestSeconds(r.subject);
        const double referenceTime = results.BestSeconds(r.reference);
        if (subjectRate > 0 && referenceRate > 0)
            speed = subjectRate / referenceRate;
        else if (subjectTime > 0 && referenceTime > 0)
            speed = referenceTime / subjectTime;
        else
            continue;
        std::string measured, target;
        bool met = false;
        switch (r.goal) {
        case Goal::SpeedAtLeast:
            measured = Format("%.2fx", speed);
            target = Format(">= %.4gx", r.target);
            met = speed >= r.target;
            break;
        case Goal::SpeedPercentAtLeast:
            measured = Format("%.1f %%", 100 * speed);
            target = Format(">= %.4g %%", r.target);
            met = 100 * speed >= r.target;
            break;
        // Strict: an equal speed, exactly 1, counts as a miss.
        case Goal::SpeedAbove:
            measured = Format("%.2fx", speed);
            target = "> 1x";
            met = speed > 1;
            break;
        // Time is the inverse of speed, so a subject twice as fast shows 0.500x; met stays true to
        // keep it out of the misses.
        case Goal::Info:
            measured = Format("%.3fx", 1 / speed);
            target = "-";
            met = true;
            break;
        case Goal::TimeAtMost:
            measured = Format("%.3fx", 1 / speed);
            target = Format("<= %.4gx", r.target);
            met = 1 / speed <= r.target;
            break;
        }
        if (!met) ++missed;
        std::snprintf(line, sizeof line, "%-68s %10s %10s  %s\n", r.label.c_str(),
                      measured.c_str(), target.c_str(),
                      r.goal == Goal::Info ? "" : met ? "yes" : "NO");
        out << line;
    }
    return missed;
}

}  // namespace hs::bench
