#pragma once
// Header-only: the main of a benchmark program that has something to take down before the
// process ends (objects that must go before the per-thread and static ones do at exit).
#include <benchmark/benchmark.h>

#include <functional>

// Runs the benchmarks the command line asks for, then `teardown`; 1 on flags it does not know.
inline int RunBenchmarks(int argc, char** argv, const std::function<void()>& teardown)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    teardown();
    return 0;
}
