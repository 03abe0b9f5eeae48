#pragma once
// Header-only: our side of a batch of position queries beside a vectorised peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <vector>

// Each iteration of `state` sums `position(q)` over the queries, timed by hand; the best
// time in seconds, and `checksum` the last sum's coordinates added.
template <typename Query, typename Position>
double BestQuerySum(benchmark::State& state, const std::vector<Query>& queries, Position position,
                    double& checksum)
{
    double best = 1e9;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        glm::vec3 sum(0.0f);
        for (const Query q : queries)
            sum += position(q);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(sum);
        checksum = double(sum.x) + double(sum.y) + double(sum.z);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    return best;
}

// The names a query peer's figures go by: its seconds in its result lines, the case's error
// where it gave none, and the lines its seconds and the ratio ours / its are printed as.
struct QueryPeerNames
{
    const char* seconds;
    const char* failure;
    const char* printedSeconds;
    const char* printedRatio;
};

// The peer's seconds beside our `best`, both checksums and the ratio (also the counter
// "ratio"); the case skipped where the peer did not run or answer.
inline void PrintBesidePeer(benchmark::State& state, const QueryPeerNames& names,
                            const std::map<std::string, double>& peer, bool ok, double best,
                            double checksum)
{
    if (!ok || !peer.count(names.seconds))
    {
        state.SkipWithError(names.failure);
        return;
    }
    const double theirs = peer.at(names.seconds);
    std::printf("%s: %.4g s\n", names.printedSeconds, theirs);
    std::printf("checksum ours %.6g, numpy %.6g\n", checksum,
                peer.count("checksum") ? peer.at("checksum") : 0.0);
    std::printf("%s: %.3g x\n", names.printedRatio, best / theirs);
    state.counters["ratio"] = best / theirs;
}
