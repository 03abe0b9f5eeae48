// The transformation tool's arithmetic: the least-squares similarity of 100 point pairs beside
// NumPy's Umeyama on the same pairs, and one two-hand grab update (the hand frames, the
// scale, the damped turn between the stored and the present hand axis and the new placement
// of both projects). Prints the figures and the ratio ours / NumPy; the machine may be shared,
// so compare only figures of the same run.
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "PeerResults.h"

#include "toolchain/tools/transformationtool/PointPairFit.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <random>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kPairs = 100;

std::vector<PointPair> NoisyPairs()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const glm::mat4 known =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -0.2f, 1.1f)) *
        glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::normalize(glm::vec3(1, 2, 3))) *
        glm::scale(glm::mat4(1.0f), glm::vec3(1.7f));
    std::vector<PointPair> pairs;
    for (int i = 0; i < kPairs; ++i)
    {
        const glm::vec3 p(coordinate(random), coordinate(random), coordinate(random));
        const glm::vec3 q = glm::vec3(known * glm::vec4(p, 1.0f)) +
                            glm::vec3(noise(random), noise(random), noise(random));
        pairs.emplace_back(p, q);
    }
    return pairs;
}

const char* const kUmeyamaPeer = R"PY(
import sys, time
import numpy as np
v = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 6).astype(np.float64)
def umeyama(src, dst):
    ms, md = src.mean(0), dst.mean(0)
    a, b = src - ms, dst - md
    cov = b.T @ a / len(src)
    u, d, vt = np.linalg.svd(cov)
    s = np.ones(3)
    if np.linalg.det(u) * np.linalg.det(vt) < 0:
        s[2] = -1
    r = u @ np.diag(s) @ vt
    c = (d * s).sum() / ((a ** 2).sum() / len(src))
    m = np.eye(4); m[:3, :3] = c * r; m[:3, 3] = md - c * r @ ms
    return m
best = 1e9
for _ in range(2000):
    start = time.perf_counter()
    m = umeyama(v[:, :3], v[:, 3:])
    best = min(best, time.perf_counter() - start)
print("numpy_umeyama_s: %.9f s" % best)
print("numpy_scale: %.9f x" % np.cbrt(np.linalg.det(m[:3, :3])))
)PY";

void FitHundredPairsVsNumPy(benchmark::State& state)
{
    const std::vector<PointPair> pairs = NoisyPairs();
    double best = 1e9;
    glm::mat4 fit(1.0f);
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const std::optional<glm::mat4> m = FitPointPairs(pairs);
        const double seconds = Seconds(start);
        if (m)
            fit = *m;
        benchmark::DoNotOptimize(fit);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print("pairs", kPairs, "count");
    Print("ours_fit_us", best * 1e6, "us");
    Print("ours_scale", std::cbrt(glm::determinant(glm::mat3(fit))), "x");
    const fs::path dir = SettingFolder("VE_TRANSFORMATION_DIR", "/tmp/veltrin-transformationtool");
    {
        std::ofstream out(dir / "pairs.f32", std::ios::binary);
        for (const PointPair& pair : pairs)
        {
            out.write(reinterpret_cast<const char*>(&pair.first), sizeof(glm::vec3));
            out.write(reinterpret_cast<const char*>(&pair.second), sizeof(glm::vec3));
        }
    }
    bool ok = false;
    const auto peer =
        RunPythonPeer(dir, "peer_umeyama.py", kUmeyamaPeer, {(dir / "pairs.f32").string()}, ok);
    if (!ok || !peer.count("numpy_umeyama_s"))
    {
        state.SkipWithError("the NumPy peer failed");
        return;
    }
    Print("numpy_fit_us", peer.at("numpy_umeyama_s") * 1e6, "us");
    Print("numpy_scale", peer.at("numpy_scale"), "x");
    Print("ratio_ours_over_numpy", best / peer.at("numpy_umeyama_s"), "x");
    state.counters["ratio"] = best / peer.at("numpy_umeyama_s");
}

// What one frame of a two-hand grab computes for both projects.
void TwoHandGrabUpdate(benchmark::State& state)
{
    const glm::mat4 g = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.25f, 1.4f)) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(0.06f));
    const glm::mat4 gi = glm::inverse(g);
    const glm::vec3 a0 = glm::mat3(gi) * glm::vec3(0.4f, 0.0f, 0.0f);
    const glm::vec3 p0 = glm::vec3(gi * glm::vec4(0.0f, 0.3f, 1.1f, 1.0f));
    float wobble = 0.0f;
    double best = 1e9;
    for (auto _ : state)
    {
        wobble += 1e-4f;
        const auto start = Clock::now();
        glm::mat4 result(0.0f);
        for (int project = 0; project < 2; ++project)
        {
            const glm::mat4 hand =
                glm::translate(glm::mat4(1.0f), glm::vec3(0.2f + wobble, 0.3f, 1.1f)) *
                glm::rotate(glm::mat4(1.0f), wobble, glm::vec3(0, 0, 1));
            const glm::mat4 handStart =
                glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, 0.3f, 1.1f));
            const glm::mat4 one = hand * glm::inverse(handStart) * g;
            const glm::vec3 h0(0.2f + wobble, 0.3f, 1.1f);
            const glm::vec3 h1(-0.2f, 0.3f + wobble, 1.1f);
            const float k = glm::distance(h0, h1) / 0.4f;
            const glm::vec3 pivot = glm::vec3(gi * glm::vec4((h0 + h1) * 0.5f, 1.0f));
            const glm::vec3 axis = glm::mat3(gi) * (h0 - h1);
            const glm::vec4 q = RotationBetween(a0, axis);
            const glm::mat4 r = QuatToMatrix(QuatMix(q, glm::vec4(0, 0, 0, 1), 0.5f));
            result += one + g * glm::translate(glm::mat4(1.0f), pivot) * r *
                                glm::scale(glm::mat4(1.0f), glm::vec3(k)) *
                                glm::translate(glm::mat4(1.0f), -p0);
        }
        const double seconds = Seconds(start);
        benchmark::DoNotOptimize(result);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print("two_hand_update_ms", best * 1e3, "ms");
}
} // namespace

BENCHMARK(FitHundredPairsVsNumPy)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoHandGrabUpdate)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);
