#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/DataType.h"
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

class HDF5Reader;

// The contract between every source of volume data (file readers, filters,
// combined volumes) and everything that consumes volumes. A reader describes one
// volume and returns boxes of it as rasters of its voxel type.
//
// Coordinates are voxels of the level read, (x, y, z); frames (time points) and
// resolution levels count from 0, level 0 being full resolution.
//
// Readers that serve whole z-planes only answer HasSupportOfArbitraryReads with
// false and report any other box; consumers then read plane by plane.
//
// Nothing here locks: one reader may be shared by several providers and filters
// and be called from all their threads, so each reader states its own rules.
//
// The virtual operations keep this order: the exported layout depends on it.
class VE_API IReader
{
public:
    // The rendering model a reader proposes for its data.
    enum OpticalModel : int32_t
    {
        DEFAULT = 0,
        ABSORPTION = 1,
        MIP = 2,
    };

    // One volume of a file holding several; count and dimensions are display text.
    struct VolumeInfo
    {
        std::string name;
        std::string comments;
        std::string date;
        std::string channelCount;
        std::string dimensions;
    };

    IReader() = default;
    IReader(const IReader&) = default;
    IReader(IReader&&) = default;
    IReader& operator=(const IReader&) = default;
    IReader& operator=(IReader&&) = default;

    // At a coarser level, in voxels of that level. Unless a reader has levels of
    // its own, the level is ignored and full resolution is read.
    virtual Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int resolutionLayer);
    // The box [offset, offset + size) of `frame` at full resolution, as a new raster
    // of exactly `size` and the reader's voxel type.
    virtual Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) = 0;
    virtual glm::ivec3 GetSize() const = 0;
    virtual int GetFrameCount() const = 0;
    // No reader knows units by name: always (0, 0, 0).
    virtual glm::vec3 GetVoxelDimensions(std::string unit);
    // Physical size of one voxel in the unit GetVoxelUnit names; (1, 1, 1) when unknown.
    virtual glm::vec3 GetVoxelDimensions();
    virtual ProjectIO::DataType GetDataType() const = 0;
    virtual ProjectIO::Channels GetChannelsCount() const = 0;
    virtual bool HasSupportOfArbitraryReads() const = 0;
    // Of the raster type that (GetDataType, GetChannelsCount) maps to; 0 for none.
    virtual uint64_t GetBytesPerVoxel() const;
    // Bytes per voxel x (size.x rounded up to a multiple of 4) x size.y x size.z:
    // never less than the raster ReadBlock returns for that size.
    virtual uint64_t GetDataSizeForBlock(glm::ivec3 size) const;
    virtual int GetResolutionLayersCount() const;
    // Sampling and stitching belong to readers that build one volume out of
    // others; the base reports them as unsupported.
    virtual float GetSampleMagnitude() const;
    virtual void SetSampleMagnitude(float magnitude);
    virtual void SetStitchMode(bool stitch);
    // "Channel 1", "Channel 2", ... up to GetChannelsCount.
    virtual std::vector<std::string> GetChannelNames();
    // Which of the source's channels a reader delivers, by index. The base only
    // stores the list; readers that select channels say so.
    virtual std::vector<int> GetIncludedChannels() const;
    virtual void SetIncludedChannels(const std::vector<int>& channels);
    // Files holding several volumes: their count, descriptions and the one served.
    virtual int GetVolumeCount() const;
    // Medical-image metadata (voxel-to-world matrix, bias and scale); all zero here.
    virtual glm::mat4 GetNIfTIAffine();
    virtual glm::vec4 GetDCMBiasAndScale();
    virtual std::vector<VolumeInfo> GetVolumeInfo() const;
    virtual void SetSelectedVolume(int volume);
    // Display window and contrast as text in the providing reader's own form.
    virtual std::string GetWindowString() const;
    virtual std::string GetContrastString() const;
    // The HDF5 reader's extra operations; null for every other reader.
    virtual HDF5Reader* GetNativeHDF5Reader();
    // "" when unknown.
    virtual std::string GetVoxelUnit() const;
    virtual OpticalModel GetDefaultOpticalModel() const;
    virtual ~IReader();

    // Rows [y0, y1) of plane z of `frame` at full resolution, written into `into`: a
    // raster of (GetSize().x, y1 - y0, 1) voxels of the reader's raster type, whatever it
    // held before. False when they cannot be read or `into` is not of that shape; a
    // reader logs its own failures as its reads do. Readers that can fetch part of a
    // plane override it: the base reads the whole plane (the rows alone where the
    // reader reads any box) and copies the rows.
    virtual bool ReadPlaneRows(int z, int y0, int y1, int frame, Raster& into);

protected:
    std::vector<int> m_includedChannels;
};

// Readers are shared: this is how they are owned.
using IReaderPtr = std::shared_ptr<IReader>;
