#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/imageprocessing/filters/IFilter.h"

// One channel of the input, by index, as a one-channel volume of the same type.
class VE_API ChannelExtracter : public IFilter
{
public:
    ChannelExtracter(IReaderPtr input, int channel) : IFilter(std::move(input)), m_channel(channel)
    {
    }
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }

private:
    int32_t m_channel;
};

// Two to four volumes side by side as one volume of their channels together,
// the first input's channels first. Everything else is the first input's; the
// inputs must share element type and size, with four channels at most in all.
class VE_API ChannelCombiner2 : public IFilter
{
public:
    ChannelCombiner2(IReaderPtr input, IReaderPtr second)
        : IFilter(std::move(input)), m_second(std::move(second))
    {
    }
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    ProjectIO::Channels GetChannelsCount() const override;

private:
    IReaderPtr m_second;
};

class VE_API ChannelCombiner3 : public IFilter
{
public:
    ChannelCombiner3(IReaderPtr input, IReaderPtr second, IReaderPtr third)
        : IFilter(std::move(input)), m_second(std::move(second)), m_third(std::move(third))
    {
    }
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    ProjectIO::Channels GetChannelsCount() const override;

private:
    IReaderPtr m_second;
    IReaderPtr m_third;
};

class VE_API ChannelCombiner4 : public IFilter
{
public:
    ChannelCombiner4(IReaderPtr input, IReaderPtr second, IReaderPtr third, IReaderPtr fourth)
        : IFilter(std::move(input)), m_second(std::move(second)), m_third(std::move(third)),
          m_fourth(std::move(fourth))
    {
    }
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    ProjectIO::Channels GetChannelsCount() const override;

private:
    IReaderPtr m_second;
    IReaderPtr m_third;
    IReaderPtr m_fourth;
};
