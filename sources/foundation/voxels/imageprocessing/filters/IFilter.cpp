#include "foundation/voxels/imageprocessing/filters/IFilter.h"

IFilter::~IFilter() = default;

glm::ivec3 IFilter::GetSize() const
{
    return m_input ? m_input->GetSize() : glm::ivec3(0, 0, 0);
}

int IFilter::GetFrameCount() const
{
    return m_input ? m_input->GetFrameCount() : 0;
}

ProjectIO::DataType IFilter::GetDataType() const
{
    return m_input ? m_input->GetDataType() : ProjectIO::UINT8;
}

ProjectIO::Channels IFilter::GetChannelsCount() const
{
    return ProjectIO::Channels(ChannelsOf(m_input));
}

bool IFilter::HasSupportOfArbitraryReads() const
{
    return m_input ? m_input->HasSupportOfArbitraryReads() : false;
}

glm::mat4 IFilter::GetNIfTIAffine()
{
    return m_input ? m_input->GetNIfTIAffine() : glm::mat4(0.0f);
}

glm::vec4 IFilter::GetDCMBiasAndScale()
{
    return m_input ? m_input->GetDCMBiasAndScale() : glm::vec4(0.0f);
}

std::string IFilter::GetWindowString() const
{
    return m_input ? m_input->GetWindowString() : std::string();
}

std::string IFilter::GetContrastString() const
{
    return m_input ? m_input->GetContrastString() : std::string();
}

IReader::OpticalModel IFilter::GetDefaultOpticalModel() const
{
    return m_input ? m_input->GetDefaultOpticalModel() : DEFAULT;
}

Raster IFilter::ReadFrom(const IReaderPtr& input, glm::ivec3 offset, glm::ivec3 size, int frame)
{
    return input ? input->ReadBlock(offset, size, frame) : Raster();
}

int IFilter::ChannelsOf(const IReaderPtr& input)
{
    return input ? int(input->GetChannelsCount()) : 0;
}
