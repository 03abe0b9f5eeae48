#pragma once
// Test volumes, an independent model of the block pyramid a conversion must produce, and
// helpers to read a project back and compare.
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/conversion/detail/ConversionDriverImpl.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "logging/Print.h"
#include "projectfileio/ProjectIO.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct ConversionDriverTestAccess
{
    static ConversionDriver::Impl& State(ConversionDriver& driver) { return *driver.m_impl; }
};

namespace ConversionTest
{
// Where a conversion into folder/name/ puts its container.
inline std::filesystem::path VegPath(const VeTest::TempDir& dir, const std::string& name = "p")
{
    return dir.Path() / name / (name + ".veg");
}

inline uint32_t Hash(int x, int y, int z, int f, int c)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u ^
                 uint32_t(f) * 2654435761u ^ uint32_t(c) * 97u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// What a volume holds: its size, frames, voxel type and the value of every channel.
struct Volume
{
    glm::ivec3 size{1, 1, 1};
    int frames = 1;
    ProjectIO::DataType dataType = ProjectIO::UINT16;
    ProjectIO::Channels channels = ProjectIO::SingleChannel;
    std::function<uint32_t(int x, int y, int z, int f, int c)> value =
        [](int x, int y, int z, int f, int c) { return Hash(x, y, z, f, c); };

    Raster::DataType RasterType() const
    {
        return ProjectIO::DataTypeAndChannelToRasterType(dataType, channels);
    }
    int BytesPerChannel() const
    {
        return dataType == ProjectIO::UINT8 ? 1 : dataType == ProjectIO::UINT16 ? 2 : 4;
    }
    uint32_t Mask() const
    {
        return dataType == ProjectIO::UINT8    ? 0xFFu
               : dataType == ProjectIO::UINT16 ? 0xFFFFu
                                               : 0xFFFFFFFFu;
    }
    // The voxel as the reader serves it: zero beyond the image.
    uint32_t At(int x, int y, int z, int f, int c) const
    {
        if (x < 0 || y < 0 || z < 0 || x >= size.x || y >= size.y || z >= size.z)
        {
            return 0;
        }
        return value(x, y, z, f, c) & Mask();
    }
};

inline void StoreChannel(uint8_t* at, uint32_t v, int bytes)
{
    for (int b = 0; b < bytes; ++b)
    {
        at[b] = uint8_t(v >> (8 * b));
    }
}

inline uint32_t LoadChannel(const uint8_t* at, int bytes)
{
    uint32_t v = 0;
    for (int b = 0; b < bytes; ++b)
    {
        v |= uint32_t(at[b]) << (8 * b);
    }
    return v;
}

// A reader over a Volume, by boxes or by whole planes only, that can be made to fail or
// to stop at a gate.
class SyntheticReader : public IReader
{
public:
    enum Failure
    {
        None,
        Throw,
        Invalid,
        WrongSize,
        // Logs an error and delivers zeros, as readers do for a plane they cannot decode.
        LogsError,
    };

    SyntheticReader(Volume volume, bool arbitraryReads)
        : m_volume(std::move(volume)), m_arbitrary(arbitraryReads)
    {
    }

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override
    {
        const int index = m_reads.fetch_add(1);
        {
            std::unique_lock lock(m_gateMutex);
            if (m_gateAfter >= 0 && index >= m_gateAfter)
            {
                ++m_waiting;
                m_gateCondition.notify_all();
                m_gateCondition.wait(lock, [this] { return m_gateOpen; });
            }
        }
        if (m_failAt >= 0 && index >= m_failAt && m_failure != None)
        {
            if (m_failure == Throw)
            {
                throw std::runtime_error("the device went away");
            }
            if (m_failure == Invalid)
            {
                return Raster();
            }
            if (m_failure == LogsError)
            {
                VE_LOG_ERROR("Failed to read plane %d: inflate() failed", offset.z);
                return Raster::ConstructEmpty(m_volume.RasterType(), size);
            }
            size.x = std::max(1, size.x - 1);
        }
        if (!m_arbitrary && (offset.x != 0 || offset.y != 0 || size.z != 1 ||
                             size.x != m_volume.size.x || size.y != m_volume.size.y))
        {
            if (m_failure != WrongSize)
            {
                m_badReads.fetch_add(1);
                return Raster();
            }
        }
        {
            std::lock_guard lock(m_framesMutex);
            m_framesRead[frame] += 1;
        }
        Raster r = Raster::ConstructEmpty(m_volume.RasterType(), size);
        const int channels = int(m_volume.channels);
        const int bytes = m_volume.BytesPerChannel();
        for (int z = 0; z < size.z; ++z)
        {
            for (int y = 0; y < size.y; ++y)
            {
                uint8_t* row = r.GetScanLinePtr(y, z, true);
                for (int x = 0; x < size.x; ++x)
                {
                    for (int c = 0; c < channels; ++c)
                    {
                        StoreChannel(
                            row + (x * channels + c) * bytes,
                            m_volume.At(offset.x + x, offset.y + y, offset.z + z, frame, c), bytes);
                    }
                }
            }
        }
        return r;
    }
    glm::ivec3 GetSize() const override { return m_volume.size; }
    int GetFrameCount() const override { return m_volume.frames; }
    ProjectIO::DataType GetDataType() const override { return m_volume.dataType; }
    ProjectIO::Channels GetChannelsCount() const override { return m_volume.channels; }
    bool HasSupportOfArbitraryReads() const override { return m_arbitrary; }

    void FailFrom(int readIndex, Failure failure)
    {
        m_failAt = readIndex;
        m_failure = failure;
    }
    // Reads from this one on wait until OpenGate.
    void CloseGateAfter(int readIndex)
    {
        std::lock_guard lock(m_gateMutex);
        m_gateAfter = readIndex;
        m_gateOpen = false;
    }
    void OpenGate()
    {
        std::lock_guard lock(m_gateMutex);
        m_gateOpen = true;
        m_gateCondition.notify_all();
    }
    // True once a read waits at the gate (bounded wait).
    bool WaitUntilSomeoneWaits()
    {
        std::unique_lock lock(m_gateMutex);
        return m_gateCondition.wait_for(lock, std::chrono::seconds(30),
                                        [this] { return m_waiting > 0; });
    }
    int Reads() const { return m_reads.load(); }
    int BadReads() const { return m_badReads.load(); }
    std::map<int, int> FramesRead() const
    {
        std::lock_guard lock(m_framesMutex);
        return m_framesRead;
    }

private:
    Volume m_volume;
    bool m_arbitrary;
    std::atomic<int> m_reads{0};
    std::atomic<int> m_badReads{0};
    int m_failAt = -1;
    Failure m_failure = None;
    std::mutex m_gateMutex;
    std::condition_variable m_gateCondition;
    int m_gateAfter = -1;
    bool m_gateOpen = true;
    int m_waiting = 0;
    mutable std::mutex m_framesMutex;
    std::map<int, int> m_framesRead;
};

// The pyramid a conversion must store, computed from the volume with plain loops: leaves
// are the volume's boxes (zero beyond the image), and each coarser node is the rounded
// mean (or, for labels, the first most frequent value) of 2x2x2 cells of its children,
// where result voxels at or beyond (block size - border) take the even sample only. The
// border is the largest overhang of the children; a node's overhang is half of it.
class ReferencePyramid
{
public:
    ReferencePyramid(const Volume& volume, const glm::ivec3& block, int height, int frame,
                     bool label)
        : m_volume(volume), m_block(block), m_height(height), m_label(label)
    {
        m_channels = int(volume.channels);
        m_nodes = 0;
        for (int l = 0, n = 1; l <= height; ++l, n *= 8)
        {
            m_nodes += n;
        }
        m_firstLeaf = 0; // the number of paths above the leaves
        for (int l = 0, n = 1; l < height; ++l, n *= 8)
        {
            m_firstLeaf += n;
        }
        m_blocks.resize(size_t(m_nodes));
        m_overhang.assign(size_t(m_nodes), glm::ivec3(0));
        const glm::ivec3 image = volume.size;
        for (int path = m_firstLeaf; path < m_nodes; ++path)
        {
            const glm::ivec3 o = Offset(path);
            std::vector<uint32_t>& b = m_blocks[size_t(path)];
            b.resize(Voxels() * size_t(m_channels));
            for (int z = 0; z < block.z; ++z)
                for (int y = 0; y < block.y; ++y)
                    for (int x = 0; x < block.x; ++x)
                        for (int c = 0; c < m_channels; ++c)
                        {
                            b[Index(x, y, z, c)] = volume.At(o.x + x, o.y + y, o.z + z, frame, c);
                        }
            if (glm::any(glm::lessThan(image - o, block)))
            {
                m_overhang[size_t(path)] = glm::max(glm::ivec3(0), o + block - image);
            }
        }
        for (int path = m_firstLeaf - 1; path >= 0; --path)
        {
            glm::ivec3 acc(0);
            for (int e = 0; e < 8; ++e)
            {
                acc = glm::max(acc, m_overhang[size_t(8 * path + 1 + e)]);
            }
            m_overhang[size_t(path)] = acc / 2;
            Rebuild(path, acc, m_label);
        }
    }

    // The node's box origin in full-resolution voxels, walked from the root.
    glm::ivec3 Offset(int path) const
    {
        std::vector<int> digits;
        for (int p = path; p != 0; p = (p - 1) / 8)
        {
            digits.push_back((p - 1) % 8);
        }
        glm::ivec3 o(0);
        const glm::ivec3 padded = m_block * (1 << m_height);
        for (size_t d = 0; d < digits.size(); ++d)
        {
            const int i = digits[digits.size() - 1 - d];
            const glm::ivec3 e = padded / (1 << (d + 1));
            o += glm::ivec3(i & 1 ? e.x : 0, i & 2 ? e.y : 0, i & 4 ? e.z : 0);
        }
        return o;
    }

    // Recomputes a node from its children with the given border.
    void Rebuild(int path, const glm::ivec3& border, bool mode)
    {
        std::vector<uint32_t>& out = m_blocks[size_t(path)];
        out.assign(Voxels() * size_t(m_channels), 0);
        const glm::ivec3 limit = m_block - border;
        for (int z = 0; z < m_block.z; ++z)
            for (int y = 0; y < m_block.y; ++y)
                for (int x = 0; x < m_block.x; ++x)
                {
                    const int xs[2] = {2 * x, x < limit.x ? 2 * x + 1 : 2 * x};
                    const int ys[2] = {2 * y, y < limit.y ? 2 * y + 1 : 2 * y};
                    const int zs[2] = {2 * z, z < limit.z ? 2 * z + 1 : 2 * z};
                    for (int c = 0; c < m_channels; ++c)
                    {
                        uint32_t samples[8];
                        int n = 0;
                        for (int dz = 0; dz < 2; ++dz)
                            for (int dy = 0; dy < 2; ++dy)
                                for (int dx = 0; dx < 2; ++dx)
                                {
                                    samples[n++] = Composite(path, xs[dx], ys[dy], zs[dz], c);
                                }
                        out[Index(x, y, z, c)] = mode ? Mode(samples) : Mean(samples);
                    }
                }
    }

    std::vector<uint32_t>& Block(int path) { return m_blocks[size_t(path)]; }
    const std::vector<uint32_t>& Block(int path) const { return m_blocks[size_t(path)]; }
    glm::ivec3 Overhang(int path) const { return m_overhang[size_t(path)]; }
    int Nodes() const { return m_nodes; }
    int FirstLeaf() const { return m_firstLeaf; }
    size_t Index(int x, int y, int z, int c) const
    {
        return ((size_t(z) * size_t(m_block.y) + size_t(y)) * size_t(m_block.x) + size_t(x)) *
                   size_t(m_channels) +
               size_t(c);
    }
    size_t Voxels() const { return size_t(m_block.x) * size_t(m_block.y) * size_t(m_block.z); }
    const glm::ivec3& BlockSize() const { return m_block; }

private:
    uint32_t Composite(int path, int x, int y, int z, int c) const
    {
        const int e =
            (x >= m_block.x ? 1 : 0) + (y >= m_block.y ? 2 : 0) + (z >= m_block.z ? 4 : 0);
        const std::vector<uint32_t>& child = m_blocks[size_t(8 * path + 1 + e)];
        return child[Index(x % m_block.x, y % m_block.y, z % m_block.z, c)];
    }
    static uint32_t Mean(const uint32_t* s)
    {
        uint64_t sum = 0;
        for (int i = 0; i < 8; ++i)
        {
            sum += s[i];
        }
        return uint32_t((sum + 4) >> 3);
    }
    uint32_t Mode(const uint32_t* s) const
    {
        const uint32_t labelMask = m_volume.BytesPerChannel() == 1 ? 0xFFu : 0xFFFFu;
        uint32_t best = 0;
        int bestCount = 0;
        for (int i = 0; i < 8; ++i)
        {
            int count = 0;
            for (int j = 0; j <= i; ++j)
            {
                count += (s[j] & labelMask) == (s[i] & labelMask) ? 1 : 0;
            }
            if (count > bestCount)
            {
                best = s[i] & labelMask;
                bestCount = count;
            }
        }
        return best;
    }

    Volume m_volume;
    glm::ivec3 m_block;
    int m_height;
    bool m_label;
    int m_channels = 1;
    int m_nodes = 1;
    int m_firstLeaf = 0;
    std::vector<std::vector<uint32_t>> m_blocks;
    std::vector<glm::ivec3> m_overhang;
};

// Reads (frame, path) back and compares it voxel by voxel; the first difference fails.
inline ::testing::AssertionResult BlockEquals(ProjectIO::Project& project, int frame, int path,
                                              const ReferencePyramid& reference,
                                              const Volume& volume)
{
    const glm::ivec3 block = reference.BlockSize();
    const int bytes = volume.BytesPerChannel();
    const int channels = int(volume.channels);
    MemoryReservation reservation = project.GetReserver().MakeAReservation(
        2 * reference.Voxels() * size_t(bytes * channels) + 8);
    const Raster r = project.GetBlockSynchronous(frame, path, reservation, false);
    if (!r.Valid())
    {
        return ::testing::AssertionFailure()
               << "block " << path << " of frame " << frame << " could not be read";
    }
    if (r.GetSize() != block || r.GetDataType() != volume.RasterType())
    {
        return ::testing::AssertionFailure() << "block " << path << " has the wrong shape";
    }
    const std::vector<uint32_t>& expected = reference.Block(path);
    for (int z = 0; z < block.z; ++z)
        for (int y = 0; y < block.y; ++y)
        {
            const uint8_t* row = r.GetScanLinePtr(y, z, true);
            for (int x = 0; x < block.x; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    const uint32_t got = LoadChannel(row + (x * channels + c) * bytes, bytes);
                    const uint32_t want = expected[reference.Index(x, y, z, c)];
                    if (got != want)
                    {
                        return ::testing::AssertionFailure()
                               << "block " << path << " of frame " << frame << " voxel (" << x
                               << ", " << y << ", " << z << ") channel " << c << ": " << got
                               << " instead of " << want;
                    }
                }
        }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult PyramidEquals(ProjectIO::Project& project, int frame,
                                                const ReferencePyramid& reference,
                                                const Volume& volume)
{
    for (int path = 0; path < reference.Nodes(); ++path)
    {
        ::testing::AssertionResult same = BlockEquals(project, frame, path, reference, volume);
        if (!same)
        {
            return same;
        }
    }
    return ::testing::AssertionSuccess();
}

// Records the largest figure a memory budget reports while it lives.
class PeakSampler
{
public:
    explicit PeakSampler(MemoryReserver reserver) : m_reserver(std::move(reserver))
    {
        m_thread = std::thread(
            [this]
            {
                while (!m_stop.load())
                {
                    const uint64_t used = m_reserver.GetUsed();
                    if (used > m_peak.load())
                    {
                        m_peak = used;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            });
    }
    ~PeakSampler() { Stop(); }
    uint64_t Stop()
    {
        if (m_thread.joinable())
        {
            m_stop = true;
            m_thread.join();
        }
        return m_peak.load();
    }

private:
    MemoryReserver m_reserver;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_peak{0};
    std::thread m_thread;
};

// 100 x 90 x 70 16-bit voxels in blocks of 16 x 12 x 12, height 3: padded 128 x 96 x 96.
inline Volume DeepVolume(int frames = 1)
{
    Volume v;
    v.size = glm::ivec3(100, 90, 70);
    v.frames = frames;
    return v;
}

// Converts what the provider reads into the project, to the end, on this thread.
inline void RunConversion(ConversionDriver& driver, const DataProvider& input,
                          ProjectIO::Project& project)
{
    driver.SetInput(input);
    driver.SetOutput(project);
    driver.Start();
}

// Waits (bounded) for a percentage of 100.
inline bool WaitForHundred(const ConversionDriver& driver)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (driver.GetPercentage() < 100.0f)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace ConversionTest
