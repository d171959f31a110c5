// Runs the benchmarks with three interleaved repetitions unless the command
// line says otherwise, then prints the ratio table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "bench/result_collector.h"
#include "bench/test_data.h"

namespace {

// Colours only on a terminal and unless --benchmark_color says no; a
// reporter given to the library does not read that flag itself.
benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv) {
    bool color = isatty(STDOUT_FILENO) != 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_color=", 0) == 0) {
            const std::string value = arg.substr(sizeof "--benchmark_color=" - 1);
            color = !(value == "false" || value == "no" || value == "0" ||
                      (value == "auto" && !isatty(STDOUT_FILENO)));
        }
    }
    return color ? benchmark::ConsoleReporter::OO_ColorTabular
                 : benchmark::ConsoleReporter::OO_Tabular;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults first, so that the same flags given on the command line win.
    std::vector<std::string> defaults = {"--benchmark_repetitions=3",
                                         "--benchmark_enable_random_interleaving=true"};
    std::vector<char*> args = {argv[0]};
    for (auto& d : defaults) args.push_back(d.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    hs::bench::ResultCollector results(ConsoleOptions(argc, argv));
    benchmark::RunSpecifiedBenchmarks(&results);
    const int missed = hs::bench::PrintRatios(results, std::cout);
    benchmark::Shutdown();
    hs::bench::RemoveScratch();
    std::cout << (missed == 0 ? "All goals met.\n" : std::to_string(missed) + " goal(s) missed.\n");
    return 0;
}
