#pragma once
// Test inputs for the filters and independent views of raster bytes: element
// addresses are computed here from the documented layout, not by the class.
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/reader/DataProvider.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FilterTest
{
inline uint64_t PaddedStride(uint64_t bpv, int x)
{
    return (bpv * uint64_t(x) + 3) / 4 * 4;
}

inline uint64_t ElementOffset(const Raster& r, glm::ivec3 p, int channel, uint64_t elementBytes)
{
    const uint64_t bpv = Raster::GetBytesPerVoxel(r.GetDataType());
    const glm::ivec3 s = r.GetSize();
    return (uint64_t(p.z) * s.y + p.y) * PaddedStride(bpv, s.x) + bpv * p.x +
           elementBytes * channel;
}

template <class T> T Get(const Raster& r, glm::ivec3 p, int channel = 0)
{
    T v;
    std::memcpy(&v, r.GetData() + ElementOffset(r, p, channel, sizeof(T)), sizeof(T));
    return v;
}

template <class T> void Set(Raster& r, glm::ivec3 p, int channel, T v)
{
    std::memcpy(r.GetData() + ElementOffset(r, p, channel, sizeof(T)), &v, sizeof(T));
}

// A volume held in memory, one raster per frame; serves any box inside it.
class VolumeReader : public IReader
{
public:
    explicit VolumeReader(std::vector<Raster> frames) : m_frames(std::move(frames)) {}

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override
    {
        ++reads;
        return m_frames[size_t(frame)].Crop(offset, size);
    }
    glm::ivec3 GetSize() const override { return m_frames[0].GetSize(); }
    int GetFrameCount() const override { return int(m_frames.size()); }
    glm::vec3 GetVoxelDimensions() override { return glm::vec3(0.5f, 0.5f, 2.0f); }
    ProjectIO::DataType GetDataType() const override { return Info().first; }
    ProjectIO::Channels GetChannelsCount() const override { return Info().second; }
    bool HasSupportOfArbitraryReads() const override { return arbitrary; }
    int GetResolutionLayersCount() const override { return 3; }
    std::vector<std::string> GetChannelNames() override { return {"input"}; }
    int GetVolumeCount() const override { return 4; }
    glm::mat4 GetNIfTIAffine() override { return glm::mat4(3.0f); }
    glm::vec4 GetDCMBiasAndScale() override { return glm::vec4(-1024, 1, 0, 0); }
    std::string GetWindowString() const override { return "window"; }
    std::string GetContrastString() const override { return "contrast"; }
    std::string GetVoxelUnit() const override { return "nm"; }
    OpticalModel GetDefaultOpticalModel() const override { return ABSORPTION; }

    const Raster& Frame(int frame) const { return m_frames[size_t(frame)]; }

    std::atomic<int> reads{0};
    bool arbitrary = true;

private:
    std::pair<ProjectIO::DataType, ProjectIO::Channels> Info() const
    {
        ProjectIO::DataType d;
        ProjectIO::Channels c;
        ProjectIO::RasterTypeToDataTypeAndChannel(m_frames[0].GetDataType(), d, c);
        return {d, c};
    }

    std::vector<Raster> m_frames;
};

// A raster whose elements are values[(shift + i) % n], element i counted in
// storage order (channels of a voxel, then x, y, z).
template <class T>
Raster Filled(Raster::DataType type, glm::ivec3 size, const std::vector<T>& values, size_t shift)
{
    Raster r = Raster::ConstructEmpty(type, size);
    const int channels = int(Raster::GetBytesPerVoxel(type) / sizeof(T));
    size_t i = shift;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < channels; ++c)
                    Set<T>(r, glm::ivec3(x, y, z), c, values[i++ % values.size()]);
    return r;
}

// Two frames of the same values, the second shifted, so a read of the wrong
// frame shows.
template <class T>
std::shared_ptr<VolumeReader> Volume(Raster::DataType type, const std::vector<T>& values,
                                     glm::ivec3 size = glm::ivec3(5, 3, 2))
{
    return std::make_shared<VolumeReader>(
        std::vector<Raster>{Filled<T>(type, size, values, 0), Filled<T>(type, size, values, 3)});
}
} // namespace FilterTest
