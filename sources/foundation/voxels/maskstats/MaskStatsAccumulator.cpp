#include "foundation/voxels/maskstats/detail/MaskStatsAccumulator.h"

#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <cstring>

namespace MaskStatsDetail
{
namespace
{
// The per-channel fields of a record, channel i of 4.
struct ChannelFields
{
    double* min;
    double* max;
    double* sum;
    double* mean;
    double* sumSqrs;
    double* variance;
};

ChannelFields Channel(MaskStat& s, int i)
{
    switch (i)
    {
    case 0:
        return {&s.minR, &s.maxR, &s.sumR, &s.meanR, &s.sumSqrsR, &s.varianceR};
    case 1:
        return {&s.minG, &s.maxG, &s.sumG, &s.meanG, &s.sumSqrsG, &s.varianceG};
    case 2:
        return {&s.minB, &s.maxB, &s.sumB, &s.meanB, &s.sumSqrsB, &s.varianceB};
    default:
        return {&s.minA, &s.maxA, &s.sumA, &s.meanA, &s.sumSqrsA, &s.varianceA};
    }
}

// A record's running figures held in locals while one run of equal labels is added, so
// that the compiler keeps them in registers (the image bytes it reads may alias anything).
template <int Channels> struct Running
{
    uint64_t count;
    double volume;
    glm::dvec3 position;
    double min[4], max[4], sum[4], mean[4], sumSqrs[4];

    explicit Running(MaskStat& s)
        : count(s.voxelCount), volume(s.voxelVolumes), position(s.voxelPositionsFromCenterSum)
    {
        for (int i = 0; i < Channels; ++i)
        {
            const ChannelFields c = Channel(s, i);
            min[i] = *c.min;
            max[i] = *c.max;
            sum[i] = *c.sum;
            mean[i] = *c.mean;
            sumSqrs[i] = *c.sumSqrs;
        }
    }

    void Store(MaskStat& s, bool firstVoxelSet) const
    {
        s.voxelCount = count;
        s.voxelVolumes = volume;
        s.voxelPositionsFromCenterSum = position;
        if constexpr (Channels > 0)
        {
            s.numChannels = Channels;
            // The first voxel sets all four channels, the ones not read to 0.
            for (int i = Channels; firstVoxelSet && i < 4; ++i)
            {
                const ChannelFields c = Channel(s, i);
                *c.min = *c.max = *c.sum = *c.mean = *c.sumSqrs = 0.0;
            }
            for (int i = 0; i < Channels; ++i)
            {
                const ChannelFields c = Channel(s, i);
                *c.min = min[i];
                *c.max = max[i];
                *c.sum = sum[i];
                *c.mean = mean[i];
                *c.sumSqrs = sumSqrs[i];
            }
        }
    }
};

template <typename Sample, int Channels> void ReadVoxel(const uint8_t* row, int x, double* values)
{
    const uint8_t* voxel = row + size_t(x) * Channels * sizeof(Sample);
    for (int i = 0; i < Channels; ++i)
    {
        Sample s;
        std::memcpy(&s, voxel + size_t(i) * sizeof(Sample), sizeof(Sample));
        values[i] = double(s);
    }
}
} // namespace

MaskStatsAccumulator::MaskStatsAccumulator(std::vector<MaskStat>& results,
                                           const std::atomic<int32_t>& status,
                                           std::atomic<uint64_t>& voxelsProcessed,
                                           double voxelVolume)
    : m_results(results), m_status(status), m_voxelsProcessed(voxelsProcessed),
      m_voxelVolume(voxelVolume), m_recordOfLabel(65536, -1)
{
}

void MaskStatsAccumulator::BeginFrame(int frame)
{
    m_frame = frame;
    std::fill(m_recordOfLabel.begin(), m_recordOfLabel.end(), -1);
    // A frame measured before (none in one run) keeps its records.
    for (size_t i = 0; i < m_results.size(); ++i)
    {
        const MaskStat& s = m_results[i];
        if (s.timepoint == frame && m_recordOfLabel[uint16_t(s.maskId)] < 0)
        {
            m_recordOfLabel[uint16_t(s.maskId)] = int32_t(i);
        }
    }
}

MaskStat& MaskStatsAccumulator::RecordOf(uint16_t label)
{
    int32_t& index = m_recordOfLabel[label];
    if (index < 0)
    {
        index = int32_t(m_results.size());
        MaskStat record;
        record.timepoint = m_frame;
        record.maskId = label;
        m_results.push_back(record);
    }
    return m_results[size_t(index)];
}

bool MaskStatsAccumulator::AddBlock(const BlockPiece& piece)
{
    switch (piece.image->GetDataType())
    {
    case Raster::R8:
        return Accumulate<uint8_t, 1>(piece);
    case Raster::RG8:
        return Accumulate<uint8_t, 2>(piece);
    case Raster::RGB8:
        return Accumulate<uint8_t, 3>(piece);
    case Raster::RGBA8:
        return Accumulate<uint8_t, 4>(piece);
    case Raster::R16:
        return Accumulate<uint16_t, 1>(piece);
    case Raster::RG16:
        return Accumulate<uint16_t, 2>(piece);
    case Raster::RGB16:
        return Accumulate<uint16_t, 3>(piece);
    case Raster::RGBA16:
        return Accumulate<uint16_t, 4>(piece);
    case Raster::R32:
        return Accumulate<uint32_t, 1>(piece);
    case Raster::RG32:
        return Accumulate<uint32_t, 2>(piece);
    case Raster::RGB32:
        return Accumulate<uint32_t, 3>(piece);
    case Raster::RGBA32:
        return Accumulate<uint32_t, 4>(piece);
    case Raster::RF:
        return Accumulate<float, 1>(piece);
    case Raster::RGF:
        return Accumulate<float, 2>(piece);
    case Raster::RGBF:
        return Accumulate<float, 3>(piece);
    case Raster::RGBAF:
        return Accumulate<float, 4>(piece);
    case Raster::RHF:
    case Raster::RGHF:
    case Raster::RGBHF:
    case Raster::RGBAHF:
        // Half floats are counted, not read.
        return Accumulate<float, 0>(piece);
    }
    ErrorMessage("The data type of this project is not supported for statistics");
    return false;
}

template <typename Sample, int Channels>
bool MaskStatsAccumulator::Accumulate(const BlockPiece& piece)
{
    const Raster& image = *piece.image;
    const glm::ivec3 n = image.GetSize();
    const Raster* mask = piece.mask && piece.mask->Valid() ? piece.mask : nullptr;
    const bool excluding = piece.excludeAt[0] || piece.excludeAt[1] || piece.excludeAt[2];
    const double v = m_voxelVolume;
    double values[4] = {0.0, 0.0, 0.0, 0.0};

    for (int z = 0; z < n.z; ++z)
    {
        for (int y = 0; y < n.y; ++y)
        {
            if (m_status.load(std::memory_order_relaxed) == int32_t(MaskStatsStatus::Stopped))
            {
                return false;
            }
            const uint8_t* row = image.GetScanLinePtr(y, z, true);
            const uint16_t* labels = nullptr;
            if (mask && piece.maskY[y] >= 0 && piece.maskZ[z] >= 0)
            {
                labels = reinterpret_cast<const uint16_t*>(
                    mask->GetScanLinePtr(piece.maskY[y], piece.maskZ[z], true));
            }
            auto labelAt = [&](int x) -> uint16_t
            { return labels && piece.maskX[x] >= 0 ? labels[piece.maskX[x]] : uint16_t(0); };
            const double py = piece.fromCenter.y + double(y);
            const double pz = piece.fromCenter.z + double(z);
            const bool rowOnLowFace =
                (piece.excludeAt[1] && y == 0) || (piece.excludeAt[2] && z == 0);

            int x = 0;
            while (x < n.x)
            {
                const uint16_t label = labelAt(x);
                MaskStat& record = RecordOf(label);
                if (excluding && label > 0 && (rowOnLowFace || (piece.excludeAt[0] && x == 0)))
                {
                    record.exclude = true;
                }
                Running<Channels> r(record);
                bool firstVoxelSet = false;
                do
                {
                    ReadVoxel<Sample, Channels>(row, x, values);
                    ++r.count;
                    r.volume += v;
                    r.position.x += piece.fromCenter.x + double(x);
                    r.position.y += py;
                    r.position.z += pz;
                    if constexpr (Channels > 0)
                    {
                        if (r.count == 1)
                        {
                            firstVoxelSet = true;
                            for (int i = 0; i < Channels; ++i)
                            {
                                r.min[i] = r.max[i] = r.sum[i] = r.mean[i] = values[i];
                                r.sumSqrs[i] = 0.0;
                            }
                        }
                        else
                        {
                            const double count = double(r.count);
                            for (int i = 0; i < Channels; ++i)
                            {
                                const double value = values[i];
                                r.min[i] = std::min(r.min[i], value);
                                r.max[i] = std::max(r.max[i], value);
                                r.sum[i] += value;
                                const double mean = r.mean[i] + (value - r.mean[i]) / count;
                                r.sumSqrs[i] += (value - mean) * (value - r.mean[i]);
                                r.mean[i] = mean;
                            }
                        }
                    }
                    ++x;
                } while (x < n.x && labelAt(x) == label);
                r.Store(record, firstVoxelSet);
            }
            m_voxelsProcessed.fetch_add(uint64_t(n.x), std::memory_order_relaxed);
        }
    }
    Refresh();
    return true;
}

void MaskStatsAccumulator::Refresh()
{
    for (MaskStat& s : m_results)
    {
        const double count = double(s.voxelCount);
        s.centroidX = s.voxelPositionsFromCenterSum.x / count;
        s.centroidY = s.voxelPositionsFromCenterSum.y / count;
        s.centroidZ = s.voxelPositionsFromCenterSum.z / count;
        for (int i = 0; i < s.numChannels && i < 4; ++i)
        {
            const ChannelFields c = Channel(s, i);
            *c.variance = s.voxelCount > 1 ? *c.sumSqrs / (count - 1.0) : 0.0;
        }
    }
}
} // namespace MaskStatsDetail
