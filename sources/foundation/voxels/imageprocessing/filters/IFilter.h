#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

// A reader that transforms the blocks of one to four other readers on the fly,
// so a volume can be read changed without being stored. Nothing is cached:
// every read reads the inputs again.
//
// The volume's description (size, frames, data type, channels, arbitrary reads,
// medical metadata, window, contrast, optical model) is the first input's; the
// rest is the interface's default computed on the filter itself: one level,
// voxel dimensions (1, 1, 1), no unit, "Channel n" names for its own channels.
//
// Filters take no lock; whether two threads may read at once is the inputs'
// business. Filters check nothing of their inputs: blocks that do not fit
// together fail in the raster operation, which reports it. A filter built over
// no reader answers like an empty provider and reads nothing.
class VE_API IFilter : public IReader
{
public:
    explicit IFilter(IReaderPtr input) : m_input(std::move(input)) {}
    IFilter(const IFilter&) = default;
    IFilter(IFilter&&) = default;
    IFilter& operator=(const IFilter&) = default;
    IFilter& operator=(IFilter&&) = default;
    ~IFilter() override;

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override = 0;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override;
    glm::mat4 GetNIfTIAffine() override;
    glm::vec4 GetDCMBiasAndScale() override;
    std::string GetWindowString() const override;
    std::string GetContrastString() const override;
    OpticalModel GetDefaultOpticalModel() const override;

protected:
    // The input's block, or the default raster when there is no input.
    static Raster ReadFrom(const IReaderPtr& input, glm::ivec3 offset, glm::ivec3 size, int frame);
    // The input's channel count, 0 when there is no input.
    static int ChannelsOf(const IReaderPtr& input);

    IReaderPtr m_input;
};
