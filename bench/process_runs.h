// Benchmarks that time whole programs outside Google Benchmark's loop: the
// runs' median is reported as the iteration time, beside their count and range.
#ifndef BENCH_PROCESS_RUNS_H
#define BENCH_PROCESS_RUNS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Reports the runs' times in ms, or skips with `error` (or "no runs");
// false when there are no runs to say more of.
inline bool report_runs(benchmark::State& state, const std::vector<double>& ms, const std::string& error) {
    for (auto _ : state) {
        if (!error.empty() || ms.empty()) {
            state.SkipWithError(error.empty() ? "no runs" : error.c_str());
            break;
        }
        state.SetIterationTime(median(ms) / 1000.0);
    }
    if (ms.empty()) return false;
    state.counters["runs"] = double(ms.size());
    state.counters["min_ms"] = *std::min_element(ms.begin(), ms.end());
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
    return true;
}

#endif
