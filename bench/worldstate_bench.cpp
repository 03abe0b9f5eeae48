// Snapshot deltas of the world state: the patch of two 1 MB serialised states, beside XOR +
// LZ4 of the same pair as a yardstick. The states differ in 1 %, 10 % and 100 % of their
// bytes changed at random places (kind 0), or in a few contiguous runs of changed bytes as
// the state's edits are (kind 1: 4 runs of 64 bytes, 8 runs of 1,280 bytes (1 %), 16 runs
// of 6,554 bytes (10 %)). Rates are in bytes of the new state per second; "patch" is the
// bytes sent.
#include "multiplayer/bdelta/BDelta.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <lz4.h>
#include <random>
#include <utility>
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

// Kind 0: `amount` percent of the bytes changed at random places; kind 1: `amount` runs,
// spread over the state, of changed bytes that together make 0.025 % (4 runs), 1 % (8) or
// 10 % (16) of it.
Bytes Changed(const Bytes& base, int kind, int amount)
{
    Bytes changed = base;
    std::mt19937 rng(38);
    if (kind == 1)
    {
        const size_t length =
            amount == 4 ? 64 : changed.size() / (amount == 8 ? 100 : 10) / size_t(amount);
        for (int run = 0; run < amount; ++run)
        {
            const size_t at = changed.size() / size_t(amount) * size_t(run) + rng() % 4096;
            for (size_t i = at; i < at + length && i < changed.size(); ++i)
                changed[i] ^= uint8_t(1 + rng() % 255);
        }
        return changed;
    }
    const size_t count = changed.size() * size_t(amount) / 100;
    if (amount == 100)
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
    const Bytes next = Changed(base, int(state.range(0)), int(state.range(1)));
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
    const Bytes next = Changed(base, int(state.range(0)), int(state.range(1)));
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
    const Bytes next = Changed(base, int(state.range(0)), int(state.range(1)));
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

void Pairs(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"kind", "amount"});
    for (const auto& [kind, amount] : {std::pair{0, 1}, {0, 10}, {0, 100}, {1, 4}, {1, 8}, {1, 16}})
        bench->Args({kind, amount});
    bench->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(Delta)->Apply(Pairs);
BENCHMARK(XorLz4)->Apply(Pairs);
BENCHMARK(ApplyDelta)->Apply(Pairs);
