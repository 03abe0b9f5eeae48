#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/imageprocessing/filters/IFilter.h"

// The input's volume with every element converted to another element type, as
// Raster::ConvertTo8Bit, ConvertTo16Bit and ConvertToFloat do; the channel count
// stays. Half-float inputs are not supported and read as the default raster.

class VE_API ConvertorTo8Bit : public IFilter
{
public:
    explicit ConvertorTo8Bit(IReaderPtr input) : IFilter(std::move(input)) {}
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
};

class VE_API ConverterTo16Bit : public IFilter
{
public:
    explicit ConverterTo16Bit(IReaderPtr input) : IFilter(std::move(input)) {}
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
};

class VE_API ConverterToFloat : public IFilter
{
public:
    explicit ConverterToFloat(IReaderPtr input) : IFilter(std::move(input)) {}
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    ProjectIO::DataType GetDataType() const override { return ProjectIO::FLOAT; }
};
