#include "foundation/voxels/octreedriver/detail/BlockCounting.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <glm/glm.hpp>
#include <mutex>
#include <thread>

namespace OctreeDriverDetail
{
bool RegionTest::Inside(const glm::ivec3& voxel, const glm::ivec3& size) const
{
    // The programs' arithmetic: mix(a, b, t) = a (1 - t) + b t, in single precision.
    const glm::vec3 t = (glm::vec3(voxel) + 0.5f) / glm::vec3(size);
    const glm::vec3 position = bbMin * (1.0f - t) + bbMax * t;
    const glm::vec3 q = glm::vec3(inverse * glm::vec4(position, 1.0f));
    return q.x >= 0.0f && q.y >= 0.0f && q.z >= 0.0f && q.x <= 1.0f && q.y <= 1.0f && q.z <= 1.0f;
}

HistogramTable MakeHistogramTable(int channels, int bins, int bytesPerElement,
                                  const glm::vec4& thresholdLow, const glm::vec4& thresholdHigh,
                                  const glm::vec4& binScale)
{
    HistogramTable table;
    table.channels = std::clamp(channels, 1, 4);
    table.bins = std::max(bins, 1);
    table.bytesPerElement = bytesPerElement == 2 ? 2 : 1;
    const uint32_t values = table.bytesPerElement == 2 ? 65536u : 256u;
    const float top = float(values - 1u);
    const bool list = table.bins == 65536;
    const float last = float(table.bins - 1);
    for (int c = 0; c < table.channels; ++c)
    {
        std::vector<uint32_t>& counter = table.counter[size_t(c)];
        counter.resize(values);
        const uint32_t base = uint32_t(c) * uint32_t(table.bins);
        for (uint32_t raw = 0; raw < values; ++raw)
        {
            const float v = float(raw) / top;
            const bool shown = !(v < thresholdLow[c] || v > thresholdHigh[c]);
            const uint32_t bin =
                list ? uint32_t(v * 65535.0f + 0.5f) : uint32_t(std::min(v * binScale[c], last));
            counter[raw] = shown ? base + std::min(bin, uint32_t(table.bins - 1)) : kNotCounted;
        }
    }
    table.below.resize(values);
    for (uint32_t raw = 0; raw < values; ++raw)
        table.below[raw] = uint8_t(float(raw) / top < thresholdLow.x);
    table.anyBelow = std::find(table.below.begin(), table.below.end(), 1) != table.below.end();
    return table;
}

namespace
{
uint16_t MaskAt(const BlockVoxels& block, int x, int y, int z)
{
    if (!block.mask || x >= block.maskSize.x || y >= block.maskSize.y || z >= block.maskSize.z)
        return 0;
    return block
        .mask[(size_t(z) * size_t(block.maskSize.y) + size_t(y)) * size_t(block.maskSize.x) +
              size_t(x)];
}

// visit(row, y, z) for each row of the block's voxels, whose rows are padded to 4 bytes.
template <typename T, typename Visit>
void ForEachRow(const BlockVoxels& block, int channels, Visit&& visit)
{
    const size_t stride = (size_t(block.size.x) * size_t(channels) * sizeof(T) + 3u) / 4u * 4u;
    for (int z = 0; z < block.size.z; ++z)
        for (int y = 0; y < block.size.y; ++y)
            visit(reinterpret_cast<const T*>(
                      block.data + (size_t(z) * size_t(block.size.y) + size_t(y)) * stride),
                  y, z);
}

template <typename T, bool kRegion, bool kMasked>
void CountRows(const HistogramTable& table, const BlockVoxels& block, const RegionTest& region,
               uint16_t maskId, uint32_t* counters, uint32_t* below)
{
    const int channels = table.channels;
    const uint32_t* first = table.counter[0].data();
    const uint8_t* low = table.below.data();
    uint32_t belowCount = 0;
    ForEachRow<T>(block, channels,
                  [&](const T* row, int y, int z)
                  {
                      for (int x = 0; x < block.size.x; ++x)
                      {
                          if constexpr (kRegion)
                              if (!region.Inside({x, y, z}, block.size))
                                  continue;
                          if constexpr (kMasked)
                              if (MaskAt(block, x, y, z) != maskId)
                                  continue;
                          const T* voxel = row + size_t(x) * size_t(channels);
                          belowCount += low[voxel[0]];
                          if (const uint32_t n = first[voxel[0]]; n != kNotCounted)
                              ++counters[n];
                          for (int c = 1; c < channels; ++c)
                              if (const uint32_t n = table.counter[size_t(c)][voxel[c]];
                                  n != kNotCounted)
                                  ++counters[n];
                      }
                  });
    *below += belowCount;
}

// The fast counts take a row's voxels kCounterSets at a time, each into a set of counters
// of its own: the histogram of one channel for fewer bins than a set holds (the last
// counter left is where the values outside the thresholds go), the mask volumes for the
// IDs below kSmallIds.
constexpr size_t kCounterSets = 4;
constexpr size_t kSetCounters = 1024;
constexpr size_t kSmallIds = 1024;

// add(set, value) for the row's values, kCounterSets at a time, each to a set of its own.
template <typename T, typename Add> void InSets(const T* row, int length, Add&& add)
{
    int x = 0;
    for (; x + int(kCounterSets) <= length; x += int(kCounterSets))
        for (size_t set = 0; set < kCounterSets; ++set)
            add(set, row[x + int(set)]);
    for (; x < length; ++x)
        add(0, row[x]);
}

// The whole block of one channel, as CountRows counts it: neighbouring voxels mostly fall
// in one bin, and with one set of counters each increment waits for the one before it to
// be stored (the count took about twice as long).
template <typename T, bool kAnyBelow>
void CountRowsInSets(const HistogramTable& table, const BlockVoxels& block, uint32_t* counters,
                     uint32_t* below)
{
    const size_t count = size_t(table.bins);
    std::array<std::array<uint32_t, kSetCounters>, kCounterSets> sets{};
    // A set's counter for the values outside the thresholds, which no counter takes.
    const uint32_t spare = uint32_t(count);
    const uint32_t* first = table.counter[0].data();
    const uint8_t* low = table.below.data();
    uint32_t belowCount = 0;
    auto add = [&](size_t set, T value)
    {
        if constexpr (kAnyBelow)
            belowCount += low[value];
        const uint32_t n = first[value];
        ++sets[set][n == kNotCounted ? spare : n];
    };
    ForEachRow<T>(block, 1, [&](const T* row, int, int) { InSets(row, block.size.x, add); });
    for (const auto& set : sets)
        for (size_t n = 0; n < count; ++n)
            counters[n] += set[n];
    *below += belowCount;
}

template <typename T>
void CountTyped(const HistogramTable& table, const BlockVoxels& block, const RegionTest& region,
                bool masked, uint16_t maskId, uint32_t* counters, uint32_t* below)
{
    if (!region.active && !masked && table.channels == 1 && size_t(table.bins) < kSetCounters)
    {
        if (table.anyBelow)
            CountRowsInSets<T, true>(table, block, counters, below);
        else
            CountRowsInSets<T, false>(table, block, counters, below);
    }
    else if (region.active && masked)
        CountRows<T, true, true>(table, block, region, maskId, counters, below);
    else if (region.active)
        CountRows<T, true, false>(table, block, region, maskId, counters, below);
    else if (masked)
        CountRows<T, false, true>(table, block, region, maskId, counters, below);
    else
        CountRows<T, false, false>(table, block, region, maskId, counters, below);
}
} // namespace

void CountHistogram(const HistogramTable& table, const BlockVoxels& block, const RegionTest& region,
                    bool masked, uint16_t maskId, uint32_t* counters, uint32_t* below)
{
    if (!block.data || glm::any(glm::lessThanEqual(block.size, glm::ivec3(0))))
        return;
    if (table.bytesPerElement == 2)
        CountTyped<uint16_t>(table, block, region, masked, maskId, counters, below);
    else
        CountTyped<uint8_t>(table, block, region, masked, maskId, counters, below);
}

std::vector<std::pair<uint16_t, uint32_t>> CountMaskIds(const BlockVoxels& block,
                                                        const RegionTest& region, uint32_t* scratch)
{
    std::vector<std::pair<uint16_t, uint32_t>> met;
    if (glm::any(glm::lessThanEqual(block.size, glm::ivec3(0))))
        return met;
    std::vector<uint16_t> ids;
    // The IDs below kSmallIds, which masks mostly hold, of a mask at the block's size are
    // counted kCounterSets voxels at a time into sets of counters of their own: with one
    // counter, each increment in a run of one ID waits for the one before.
    std::array<std::array<uint32_t, kSmallIds>, kCounterSets> small{};
    const glm::ivec3 maskSize = glm::max(block.maskSize, glm::ivec3(1));
    const bool scaled = maskSize != block.size;
    for (int z = 0; z < block.size.z; ++z)
        for (int y = 0; y < block.size.y; ++y)
        {
            if (!block.mask || scaled || region.active)
            {
                for (int x = 0; x < block.size.x; ++x)
                {
                    if (region.active && !region.Inside({x, y, z}, block.size))
                        continue;
                    uint16_t id = 0;
                    if (block.mask)
                    {
                        const glm::ivec3 at =
                            scaled ? glm::min(glm::ivec3(x, y, z) * maskSize / block.size,
                                              maskSize - 1)
                                   : glm::ivec3(x, y, z);
                        id = MaskAt(block, at.x, at.y, at.z);
                    }
                    if (scratch[id]++ == 0)
                        ids.push_back(id);
                }
                continue;
            }
            const uint16_t* row =
                block.mask + (size_t(z) * size_t(block.size.y) + size_t(y)) * size_t(block.size.x);
            auto add = [&](size_t set, uint16_t id)
            {
                if (id < kSmallIds)
                    ++small[set][id];
                else if (scratch[id]++ == 0)
                    ids.push_back(id);
            };
            InSets(row, block.size.x, add);
        }
    std::sort(ids.begin(), ids.end());
    // The small IDs come first: those at the block's size never reach the scratch, and the
    // others leave the small counters at zero, so the pairs stay in the order of their IDs.
    for (size_t id = 0; id < kSmallIds; ++id)
    {
        uint32_t n = 0;
        for (const auto& set : small)
            n += set[id];
        if (n > 0)
            met.emplace_back(uint16_t(id), n);
    }
    met.reserve(met.size() + ids.size());
    for (uint16_t id : ids)
    {
        met.emplace_back(id, scratch[id]);
        scratch[id] = 0;
    }
    return met;
}

void PipelineOverWorkers(size_t count, unsigned workers, size_t inFlight,
                         const std::function<void(size_t)>& produce,
                         const std::function<void(size_t, unsigned)>& consume)
{
    if (count == 0)
        return;
    inFlight = std::max<size_t>(inFlight, 1);
    workers = std::max(workers, 1u);
    std::mutex mutex;
    // One wake-up per item each way: waking every thread on every item cost more than
    // the counting.
    std::condition_variable itemReady, itemDone;
    std::deque<size_t> ready;
    std::vector<char> consumed(count, 0);
    size_t waitingFor = SIZE_MAX;
    bool finished = false;
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back(
            [&, w]
            {
                std::unique_lock<std::mutex> lock(mutex);
                for (;;)
                {
                    itemReady.wait(lock, [&] { return finished || !ready.empty(); });
                    if (ready.empty())
                        return;
                    const size_t item = ready.front();
                    ready.pop_front();
                    lock.unlock();
                    consume(item, w);
                    lock.lock();
                    consumed[item] = 1;
                    if (item == waitingFor)
                        itemDone.notify_one();
                }
            });
    for (size_t i = 0; i < count; ++i)
    {
        if (i >= inFlight)
        {
            std::unique_lock<std::mutex> lock(mutex);
            waitingFor = i - inFlight;
            itemDone.wait(lock, [&] { return consumed[i - inFlight] != 0; });
            waitingFor = SIZE_MAX;
        }
        produce(i);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready.push_back(i);
        }
        itemReady.notify_one();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    itemReady.notify_all();
    for (std::thread& thread : pool)
        thread.join();
}
} // namespace OctreeDriverDetail
