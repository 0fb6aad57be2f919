// Collects each benchmark's real time per iteration so that a benchmark
// program can print its ratios as `ratio NAME VALUE` lines, the form that
// `make bench` gathers at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints `ratio name worker/direct`, or says that it is unavailable when
    // either side did not run cleanly.
    void printRatio(const char* name, const char* worker, const char* direct) const
    {
        const auto w = times.find(worker);
        const auto d = times.find(direct);
        if (w == times.end() || d == times.end() || d->second <= 0.0) {
            std::printf("ratio %s unavailable\n", name);
            return;
        }
        std::printf("ratio %s %.2f\n", name, w->second / d->second);
    }

    std::map<std::string, double> times;
};
