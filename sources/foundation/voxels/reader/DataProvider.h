#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

// The copyable handle over a shared reader: what the factory functions return,
// what filters are built from and what a conversion reads. Copies share the
// reader, so a setting made through one copy is seen through all.
//
// Every operation is passed to the held reader unchanged, with no caching or
// locking of its own. A provider without a reader (Valid false) answers with
// empty values: no voxels, size 0, no channels.
//
// Levels are read through ReadBlockAtResolution; the four-argument ReadBlock,
// reached through an IReader reference, reads full resolution. Likewise the
// voxel dimensions are forwarded only when asked of the provider itself.
class VE_API DataProvider : public IReader
{
public:
    DataProvider() = default;
    explicit DataProvider(IReaderPtr reader);
    // Shares the other's reader; the base's channel list starts empty.
    DataProvider(const DataProvider& other);
    DataProvider(DataProvider&& other) noexcept = default;
    DataProvider& operator=(const DataProvider& other) = default;
    DataProvider& operator=(DataProvider&& other) noexcept = default;
    ~DataProvider() override;

    IReaderPtr GetReader() const { return m_reader; }
    bool Valid() const { return m_reader != nullptr; }

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override;
    uint64_t GetBytesPerVoxel() const override;
    uint64_t GetDataSizeForBlock(glm::ivec3 size) const override;
    int GetResolutionLayersCount() const override;
    float GetSampleMagnitude() const override;
    void SetSampleMagnitude(float magnitude) override;
    void SetStitchMode(bool stitch) override;
    std::vector<std::string> GetChannelNames() override;
    std::vector<int> GetIncludedChannels() const override;
    void SetIncludedChannels(const std::vector<int>& channels) override;
    int GetVolumeCount() const override;
    glm::mat4 GetNIfTIAffine() override;
    glm::vec4 GetDCMBiasAndScale() override;
    std::vector<VolumeInfo> GetVolumeInfo() const override;
    void SetSelectedVolume(int volume) override;
    std::string GetWindowString() const override;
    std::string GetContrastString() const override;
    HDF5Reader* GetNativeHDF5Reader() override;
    std::string GetVoxelUnit() const override;
    OpticalModel GetDefaultOpticalModel() const override;
    bool ReadPlaneRows(int z, int y0, int y1, int frame, Raster& into) override;

    // The held reader's four-argument ReadBlock: the level is honoured.
    virtual Raster ReadBlockAtResolution(glm::ivec3 offset, glm::ivec3 size, int frame,
                                         int resolutionLayer);
    // Hides both interface forms and forwards to the held reader.
    virtual glm::vec3 GetVoxelDimensions() const;

private:
    IReaderPtr m_reader;
};
