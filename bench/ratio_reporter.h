// Measures a worker path and its direct counterpart side by side, and prints
// their ratio as a `ratio NAME VALUE` line, the form that `make bench`
// gathers at the end.
//
// The two sides take turns within one benchmark (worker then direct, then
// direct then worker, and so on), each iteration timing one of each. Timed
// in separate windows of a second each, they met different loads from the
// rest of the machine: on a shared virtual machine the same binary measured
// ratios from 1.05 to 2.06 that way. Taking turns gives both sides the same
// load; the ratio is of their total times.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace pairbench {

// Counter names of a paired benchmark: the mean time of each side per
// iteration, in milliseconds.
inline constexpr const char* WorkerMs = "worker_ms";
inline constexpr const char* DirectMs = "direct_ms";

// Runs one of each side per iteration, in alternating order, and reports
// both sides' mean times as counters.
template <typename Worker, typename Direct>
void measurePair(benchmark::State& state, Worker worker, Direct direct)
{
    using Clock = std::chrono::steady_clock;
    double workerMs = 0;
    double directMs = 0;
    bool workerFirst = true;
    const auto timed = [](auto& side) {
        const auto start = Clock::now();
        side();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        if (workerFirst) {
            workerMs += timed(worker);
            directMs += timed(direct);
        } else {
            directMs += timed(direct);
            workerMs += timed(worker);
        }
        workerFirst = !workerFirst;
    }
    state.counters[WorkerMs] = benchmark::Counter(workerMs, benchmark::Counter::kAvgIterations);
    state.counters[DirectMs] = benchmark::Counter(directMs, benchmark::Counter::kAvgIterations);
}

} // namespace pairbench

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto w = run.counters.find(pairbench::WorkerMs);
            const auto d = run.counters.find(pairbench::DirectMs);
            if (w != run.counters.end() && d != run.counters.end())
                pairs[run.run_name.function_name] = {w->second.value, d->second.value};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints `ratio name worker/direct` of a paired benchmark, or says that
    // it is unavailable when it did not run cleanly.
    void printRatio(const char* name, const char* pairedBenchmark) const
    {
        const auto p = pairs.find(pairedBenchmark);
        if (p == pairs.end() || p->second.second <= 0.0) {
            std::printf("ratio %s unavailable\n", name);
            return;
        }
        std::printf("ratio %s %.2f\n", name, p->second.first / p->second.second);
    }

    std::map<std::string, std::pair<double, double>> pairs; // worker, direct (ms)
};
