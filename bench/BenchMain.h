#pragma once
// Header-only: the main of a benchmark program that has something to take down before the
// process ends (objects that must go before the per-thread and static ones do at exit).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

// The value of the program's own flag `prefix` (such as "--slices=") on the command line, or
// `fallback`; the flag is taken out of argv so that Google Benchmark does not reject it.
inline std::string TakeFlag(int& argc, char** argv, const std::string& prefix,
                            const std::string& fallback)
{
    std::string value = fallback;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind(prefix, 0) == 0)
            value = arg.substr(prefix.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return value;
}

// TakeFlag's value as a count of at least 1.
inline int TakeCount(int& argc, char** argv, const std::string& prefix, int fallback)
{
    return std::max(1, std::atoi(TakeFlag(argc, argv, prefix, std::to_string(fallback)).c_str()));
}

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
