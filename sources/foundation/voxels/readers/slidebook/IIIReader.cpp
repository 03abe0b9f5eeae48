#include "foundation/voxels/readers/slidebook/IIIReader.h"

#include "foundation/voxels/readers/common/ChannelSelection.h"
#include "foundation/voxels/readers/common/CombineChannels.h"
#include "logging/Print.h"
#include "platform/SlideBookLibrary.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

namespace
{
// The plane index the library takes is 16 bits wide.
constexpr int64_t kLastPlane = 65535;

// Texts come in two calls: the length first, then the text into a buffer of
// that many bytes.
std::string FetchText(const std::function<int(char*, int)>& get)
{
    const int length = get(nullptr, 0);
    if (length <= 0)
    {
        return std::string();
    }
    std::string text(size_t(length), '\0');
    get(text.data(), length);
    return text;
}

// As "%f" does, whatever the process locale.
std::string Fixed6(float value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// Maps a 16-bit window value to [-4, 0]: 0 -> -4, 65535 -> 0. The constants are
// 1 - e^-4 and e^-4; single precision as the values are stored.
float WindowValue(uint16_t v)
{
    return std::log(float(v) / 65535.0f * 0.9816843611112658f + 0.01831563888873418f);
}
} // namespace

IIIReader::~IIIReader() = default;

void IIIReader::OpenFile(const std::string& path)
{
    std::unique_ptr<Platform::SlideBookFile> file = Platform::III_NewSBReadFile(path, 0);
    if (!file || !file->IsOpen())
    {
        if (!Platform::IsSlideBookLibraryAvailable())
        {
            Print(LogLevel::Error,
                  "Cannot open SlideBook file \"%s\": the SlideBook library is not available "
                  "on this system.",
                  path.c_str());
        }
        else
        {
            Print(LogLevel::Error, "Cannot open SlideBook file \"%s\".", path.c_str());
        }
        VE_PRINT_LOCATION();
        m_file.reset();
        return;
    }
    // Shared by the copies of this reader; the last one closes the file.
    m_file = std::shared_ptr<Platform::SlideBookFile>(file.release(),
                                                      [](Platform::SlideBookFile* f)
                                                      {
                                                          if (f->IsOpen())
                                                          {
                                                              f->Close();
                                                          }
                                                          delete f;
                                                      });
}

glm::ivec3 IIIReader::GetSize() const
{
    if (!m_file)
    {
        return glm::ivec3(0, 0, 0);
    }
    return glm::ivec3(m_file->GetColumnCount(m_selectedCapture),
                      m_file->GetRowCount(m_selectedCapture),
                      m_file->GetPlaneCount(m_selectedCapture));
}

int IIIReader::GetFrameCount() const
{
    return m_file ? m_file->GetTimepointCount(m_selectedCapture) : 0;
}

glm::vec3 IIIReader::GetVoxelDimensions()
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (m_file)
    {
        m_file->GetVoxelSize(m_selectedCapture, x, y, z);
    }
    return glm::vec3(x, y, z);
}

ProjectIO::Channels IIIReader::GetChannelsCount() const
{
    return ProjectIO::Channels(m_file ? m_file->GetChannelCount(m_selectedCapture) : 0);
}

std::vector<std::string> IIIReader::GetChannelNames()
{
    std::vector<std::string> names;
    if (!m_file)
    {
        return names;
    }
    const int capture = m_selectedCapture;
    const int count = m_file->GetChannelCount(capture);
    for (int channel = 0; channel < count; ++channel)
    {
        names.push_back(
            FetchText([&](char* buffer, int size)
                      { return m_file->GetChannelName(buffer, size, capture, channel); }));
    }
    return names;
}

int IIIReader::GetVolumeCount() const
{
    return m_file ? m_file->GetCaptureCount() : 0;
}

std::vector<IReader::VolumeInfo> IIIReader::GetVolumeInfo() const
{
    std::vector<VolumeInfo> volumes;
    if (!m_file)
    {
        return volumes;
    }
    const int count = m_file->GetCaptureCount();
    for (int capture = 0; capture < count; ++capture)
    {
        VolumeInfo info;
        info.name = FetchText([&](char* buffer, int size)
                              { return m_file->GetCaptureName(buffer, size, capture); });
        info.comments = FetchText([&](char* buffer, int size)
                                  { return m_file->GetCaptureComments(buffer, size, capture); });
        info.date = FetchText([&](char* buffer, int size)
                              { return m_file->GetCaptureDate(buffer, size, capture); });
        info.channelCount = std::to_string(m_file->GetChannelCount(capture));
        info.dimensions = std::to_string(m_file->GetColumnCount(capture)) + " x " +
                          std::to_string(m_file->GetRowCount(capture)) + " x " +
                          std::to_string(m_file->GetPlaneCount(capture));
        volumes.push_back(std::move(info));
    }
    return volumes;
}

void IIIReader::SetSelectedVolume(int volume)
{
    const int count = m_file ? m_file->GetCaptureCount() : 0;
    if (volume < 0 || volume >= count)
    {
        VE_LOG_ERROR("SlideBook capture %d does not exist (the file has %d).", volume, count);
        return;
    }
    m_selectedCapture = volume;
    m_windowString.clear();
    m_contrastString.clear();
    const int channels = m_file->GetChannelCount(volume);
    for (int channel = 0; channel < channels; ++channel)
    {
        if (!m_windowString.empty())
        {
            m_windowString += " ";
        }
        m_windowString += Fixed6(WindowValue(m_file->GetFirstWindowValue(volume, channel))) + " " +
                          Fixed6(WindowValue(m_file->GetSecondWindowValue(volume, channel)));
        if (!m_contrastString.empty())
        {
            m_contrastString += " ";
        }
        m_contrastString += Fixed6(m_file->GetContrastValue(volume, channel));
    }
}

Raster IIIReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    if (!m_file)
    {
        VE_LOG_ERROR("SlideBook reader: no file is open.");
        return Raster();
    }
    const int capture = m_selectedCapture;
    const int channels = m_file->GetChannelCount(capture);
    const int columns = m_file->GetColumnCount(capture);
    const int rows = m_file->GetRowCount(capture);
    const int positions = m_file->GetPositionCount(capture);
    if (channels <= 0 || size.z <= 0)
    {
        return Raster();
    }
    if (columns <= 0 || rows <= 0)
    {
        VE_LOG_ERROR("SlideBook capture %d has planes of %d x %d voxels.", capture, columns, rows);
        return Raster();
    }
    if (offset.z < 0 || int64_t(offset.z) + size.z - 1 > kLastPlane)
    {
        VE_LOG_ERROR(
            "SlideBook planes %d to %lld cannot be read: plane indices run from 0 to 65535.",
            offset.z, (long long)(int64_t(offset.z) + size.z - 1));
        return Raster();
    }

    std::vector<Raster> rasters;
    for (int channel = 0; channel < channels; ++channel)
    {
        rasters.push_back(Raster::ConstructEmpty(Raster::R16, glm::ivec3(columns, rows, size.z)));
    }
    // One plane buffer for every plane, channel and position.
    std::vector<uint16_t> plane(size_t(columns) * size_t(rows));
    const size_t rowBytes = size_t(columns) * 2;
    for (int position = 0; position < positions; ++position)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            for (int z = offset.z; z < offset.z + size.z; ++z)
            {
                if (!m_file->ReadImagePlaneBuf(plane.data(), capture, position, frame, uint16_t(z),
                                               channel))
                {
                    throw std::runtime_error("ReadImagePlaneBuf unexpectedly failed.");
                }
                // Raster rows are padded to 4 bytes: copy row by row.
                const auto* source = reinterpret_cast<const uint8_t*>(plane.data());
                for (int r = 0; r < rows; ++r)
                {
                    std::memcpy(rasters[size_t(channel)].GetScanLinePtr(r, z - offset.z, true),
                                source + size_t(r) * rowBytes, rowBytes);
                }
            }
        }
    }

    if (size_t(channels) > ReaderCommon::kMaxDeliveredChannels)
    {
        VE_LOG_ERROR("SlideBook capture %d has %d channels; at most 4 make one raster.", capture,
                     channels);
        return Raster();
    }
    return ReaderCommon::CombineChannels(rasters);
}

DataProvider Open3i(const std::string& path)
{
    auto reader = std::make_shared<IIIReader>();
    reader->OpenFile(path);
    return DataProvider(reader);
}
