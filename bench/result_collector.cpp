#include "bench/result_collector.h"

namespace hs::bench {

void ResultCollector::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
            continue;
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        auto it = best_.find(name);
        if (it == best_.end() || seconds < it->second) best_[name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
}

double ResultCollector::BestSeconds(const std::string& name) const {
    auto it = best_.find(name);
    return it == best_.end() ? 0.0 : it->second;
}

}  // namespace hs::bench
