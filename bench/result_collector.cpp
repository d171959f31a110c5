/*
 * Keeps the best figures of each benchmark over its repetitions while still passing the runs on to
 * the console. The maps fill as runs are reported, so look them up afterwards; an absent name
 * gives 0, which the ratio table takes as no figure.
 */
#include "bench/result_collector.h"

namespace hs::bench {

void ResultCollector::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
            continue;
        // Suffixes such as real_time are left out, so a ratio names only function and arguments.
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        // The time is in the run's own unit: 12 ms / 1000 = 0.012 s.
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        auto it = bestSeconds_.find(name);
        if (it == bestSeconds_.end() || seconds < it->second) bestSeconds_[name] = seconds;
        auto rate = run.counters.find("bytes_per_second");
        if (rate != run.counters.end() && rate->second.value > bestRate_[name])
            bestRate_[name] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

double ResultCollector::BestSeconds(const std::string& name) const {
    auto it = bestSeconds_.find(name);
    return it == bestSeconds_.end() ? 0.0 : it->second;
}

double ResultCollector::BestBytesPerSecond(const std::string& name) const {
    auto it = bestRate_.find(name);
    return it == bestRate_.end() ? 0.0 : it->second;
}

}  // namespace hs::bench
