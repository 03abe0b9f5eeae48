#pragma once
// Header-only: our side of a batch of position queries beside a vectorised peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <glm/glm.hpp>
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
