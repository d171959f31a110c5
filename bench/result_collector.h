// A console reporter that also keeps, for every benchmark, the fastest time
// per iteration and the highest bytes per second among its repetitions, for
// the ratio table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace hs::bench {

class ResultCollector : public benchmark::ConsoleReporter {
public:
    explicit ResultCollector(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override;

    // Fastest wall-clock time per iteration in seconds of the benchmark
    // named `name` (function name, then "/" and the arguments if any);
    // 0 when it did not run.
    double BestSeconds(const std::string& name) const;
    // Highest bytes per second of the benchmark; 0 when it did not run or
    // counts no bytes.
    double BestBytesPerSecond(const std::string& name) const;

private:
    std::map<std::string, double> bestSeconds_;
    std::map<std::string, double> bestRate_;
};

}  // namespace hs::bench
