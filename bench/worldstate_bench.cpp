// Snapshot deltas of the world state: the patch of two 1 MB serialised states that differ
// in 1 %, 10 % and 100 % of their bytes, beside XOR + LZ4 of the same pair as a yardstick.
// Rates are in bytes of the new state per second; "patch" is the bytes sent.
#include "multiplayer/bdelta/BDelta.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <lz4.h>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// About 1 MB of serialised sections: counting points and labels, as a busy session holds.
Bytes OneMegabyteState()
{
    StateSync::WorldState state;
    state.Reset();
    StateSync::CountingPoints points(45000);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {glm::vec3(float(i), float(i % 97), 0.5f), int32_t(i % 7), int32_t(i)};
    StateSync::WorldStateFields::SetCountingPointsField(state.m_sections,
                                                        StateSync::CountingPointsSection, points);
    StateSync::Labels labels(4000, {glm::vec3(1), "Region", 1.0f});
    StateSync::WorldStateFields::SetLabelListField(state.m_sections, StateSync::LabelsSection,
                                                   labels);
    Bytes bytes = StateSync::SerialiseSections(state.m_sections);
    bytes.resize(1 << 20);
    return bytes;
}

Bytes Changed(const Bytes& base, int percent)
{
    Bytes changed = base;
    std::mt19937 rng(38);
    const size_t count = changed.size() * size_t(percent) / 100;
    if (percent == 100)
        for (auto& b : changed)
            b = uint8_t(b ^ 0xA5);
    else
        for (size_t i = 0; i < count; ++i)
            changed[rng() % changed.size()] ^= uint8_t(1 + rng() % 255);
    return changed;
}

void Delta(benchmark::State& state)
{
    const Bytes base = OneMegabyteState();
    const Bytes next = Changed(base, int(state.range(0)));
    size_t patchSize = 0;
    for (auto _ : state)
    {
        void* patch = nullptr;
        bdelta_create_patch(base.data(), base.size(), next.data(), next.size(), &patch, &patchSize);
        benchmark::DoNotOptimize(patch);
        std::free(patch);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(next.size()));
    state.counters["patch"] = double(patchSize);
}

void XorLz4(benchmark::State& state)
{
    const Bytes base = OneMegabyteState();
    const Bytes next = Changed(base, int(state.range(0)));
    Bytes diff(next.size());
    Bytes packed(size_t(LZ4_compressBound(int(next.size()))));
    int packedSize = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < next.size(); ++i)
            diff[i] = uint8_t(base[i] ^ next[i]);
        packedSize = LZ4_compress_default(reinterpret_cast<const char*>(diff.data()),
                                          reinterpret_cast<char*>(packed.data()), int(diff.size()),
                                          int(packed.size()));
        benchmark::DoNotOptimize(packedSize);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(next.size()));
    state.counters["patch"] = double(packedSize);
}

void ApplyDelta(benchmark::State& state)
{
    const Bytes base = OneMegabyteState();
    const Bytes next = Changed(base, int(state.range(0)));
    void* patch = nullptr;
    size_t patchSize = 0;
    bdelta_create_patch(base.data(), base.size(), next.data(), next.size(), &patch, &patchSize);
    for (auto _ : state)
    {
        void* out = nullptr;
        size_t outSize = 0;
        bdelta_apply_patch(base.data(), base.size(), patch, patchSize, &out, &outSize);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    std::free(patch);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(next.size()));
}
} // namespace

BENCHMARK(Delta)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(XorLz4)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyDelta)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
