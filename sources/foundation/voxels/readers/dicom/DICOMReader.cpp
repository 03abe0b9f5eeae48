#include "foundation/voxels/readers/dicom/DICOMReader.h"

#include "foundation/voxels/j2khelper/J2KHelper.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <glm/geometric.hpp>
#include <limits>
#include <map>
#include <memory>

namespace
{
// 65535 / 4095 as a float: stretches a 12-bit window with its samples.
constexpr float kTwelveBitFactor = 16.003662109375f;

// Window values truncated into the field's range (a window far outside the
// samples, or a zero slope, must not wrap).
uint16_t ToUInt16(float value)
{
    if (!(value > 0.0f))
    {
        return 0;
    }
    if (value >= 65535.0f)
    {
        return 65535;
    }
    return uint16_t(value);
}

// 0..4095 onto 0..65535 (4095 becomes 65535), truncated; larger values saturate.
uint16_t StretchTwelveBits(uint32_t value)
{
    return uint16_t(std::min<uint32_t>(65535u, value * 65535u / 4095u));
}

void AppendFixed(std::string& text, float value)
{
    char buffer[64];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    text.append(buffer, r.ptr);
}
} // namespace

DICOMReader::~DICOMReader()
{
    Cleanup();
}

void DICOMReader::Cleanup()
{
    delete[] m_series.m_pData;
    m_series.m_pData = nullptr;
}

bool DICOMReader::HasSeries() const
{
    return m_series.m_width > 0 && m_series.m_height > 0 && m_series.m_channels > 0;
}

void DICOMReader::OpenFiles(const std::vector<std::string>& files)
{
    std::lock_guard<std::mutex> lock(m_readMutex);
    m_files.clear();

    std::map<float, std::string> byPosition;
    std::map<float, std::string> byInstance;
    float lastSpacing = 0.0f;
    for (const std::string& path : files)
    {
        DICOMFileInfo info(path);
        if (const Ve::Status walked = WalkHeader(path, info); !walked)
        {
            // Kept in the order with zero keys it would take the place of a real plane.
            VE_LOG_ERROR("DICOM file \"%s\" is left out of the series: %s.", path.c_str(),
                         walked.Reason().c_str());
            continue;
        }
        byPosition[info.m_fvPatientPosition.z] = path;
        byInstance[float(info.m_iImageIndex)] = path;
        lastSpacing = info.m_fsliceSpacing;
    }

    // Positions order the files unless instance numbers tell more of them apart
    // (stacks at the same place, sagittal series).
    const std::map<float, std::string>& order =
        byPosition.size() >= byInstance.size() ? byPosition : byInstance;
    for (const auto& entry : order)
    {
        m_files.push_back(entry.second);
    }

    float spacing = lastSpacing != 0.0f ? lastSpacing : 1.0f;
    if (byPosition.size() > 1)
    {
        spacing = std::fabs(byPosition.rbegin()->first - byPosition.begin()->first) /
                  float(byPosition.size() - 1);
    }
    {
        std::lock_guard<std::mutex> voxelLock(m_voxelMutex);
        m_sliceSpacing = spacing;
    }

    Cleanup();
    m_series = Description();
    if (m_files.empty())
    {
        VE_LOG_ERROR("None of the %zu file(s) given is a DICOM image that can be read.",
                     files.size());
        return;
    }
    try
    {
        m_series = ReadDICOM(m_files.front(), 0);
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR("DICOM file \"%s\" cannot be decoded: %s.", m_files.front().c_str(), e.what());
        m_series = Description();
    }
    if (!m_series.m_pData)
    {
        VE_LOG_ERROR("The DICOM series of %zu file(s) starting with \"%s\" cannot be decoded; "
                     "there is nothing to read.",
                     m_files.size(), m_files.front().c_str());
        m_series = Description();
    }
    Cleanup();
}

DICOMReader::Description DICOMReader::ReadDICOM(const std::string& fileName, int32_t frameIndex)
{
    Cleanup();
    Description result;

    DICOMFileInfo info(fileName);
    if (const Ve::Status walked = WalkHeader(fileName, info); !walked)
    {
        VE_LOG_ERROR("DICOM file \"%s\" cannot be read: %s.", fileName.c_str(),
                     walked.Reason().c_str());
        return result;
    }

    std::vector<uint8_t> samples;
    if (info.m_isJ2K)
    {
        if (frameIndex > 0)
        {
            VE_LOG_ERROR("Frame %d of JPEG 2000 file \"%s\" cannot be read: only the first frame "
                         "of such files is served.",
                         frameIndex, fileName.c_str());
            return result;
        }
        if (!info.GetJ2kData(samples) || samples.empty())
        {
            VE_LOG_ERROR("DICOM file \"%s\" cannot be read: its JPEG 2000 stream is missing.",
                         fileName.c_str());
            return result;
        }
        // Throws on a stream OpenJPEG cannot decode.
        result = DecodeJ2K(samples.data(), samples.size(), info);
        result.m_depth = 1;
        result.m_windowCenter = ToUInt16(info.m_fWindowCenter);
        result.m_windowWidth = ToUInt16(info.m_fWindowWidth);
        return result;
    }
    if (info.m_bIsJPEGEncoded)
    {
        DICOMFileInfo decoded;
        if (const Ve::Status decompressed = DecodeWithDCMTK(fileName, frameIndex, decoded, samples);
            !decompressed)
        {
            VE_LOG_ERROR("DICOM file \"%s\" cannot be decoded: %s.", fileName.c_str(),
                         decompressed.Reason().c_str());
            return result;
        }
        info = decoded;
    }
    else if (!info.GetData(samples))
    {
        VE_LOG_ERROR("DICOM file \"%s\" cannot be opened.", fileName.c_str());
        return result;
    }

    const uint32_t allocated = info.m_iAllocated;
    if (allocated != 8 && allocated != 16)
    {
        VE_LOG_ERROR("DICOM file \"%s\" cannot be read: samples of %u bits are not supported "
                     "(8 and 16 are).",
                     fileName.c_str(), allocated);
        return result;
    }
    if (info.m_iComponentCount == 3 && info.m_iPlanarConfig != 0)
    {
        VE_LOG_ERROR("DICOM file \"%s\" cannot be read: colour stored plane by plane (Planar "
                     "Configuration %u) is not supported.",
                     fileName.c_str(), info.m_iPlanarConfig);
        return result;
    }
    if (info.m_iComponentCount != 1 && info.m_iComponentCount != 3)
    {
        VE_LOG_ERROR("DICOM file \"%s\" cannot be read: %u samples per pixel are not supported.",
                     fileName.c_str(), info.m_iComponentCount);
        return result;
    }

    const size_t n = samples.size();
    const size_t words = n / 2;
    uint8_t* bytes = samples.data();
    if (info.m_bIsBigEndian && allocated == 16)
    {
        for (size_t i = 0; i < words; ++i)
        {
            std::swap(bytes[2 * i], bytes[2 * i + 1]);
        }
    }

    float centre = (info.m_fWindowCenter - info.m_fBias) * (1.0f / info.m_fScale);
    float width = info.m_fWindowWidth * (1.0f / info.m_fScale);

    if (info.m_bSigned)
    {
        int32_t minimum = 0;
        if (allocated == 8)
        {
            for (size_t i = 0; i < n; ++i)
            {
                minimum = std::min<int32_t>(minimum, int8_t(bytes[i]));
            }
        }
        else
        {
            for (size_t i = 0; i < words; ++i)
            {
                int16_t v;
                std::memcpy(&v, bytes + 2 * i, 2);
                minimum = std::min<int32_t>(minimum, v);
            }
        }
        if (minimum < 0)
        {
            int32_t shift = m_signedShift.load();
            while (minimum < shift && !m_signedShift.compare_exchange_weak(shift, minimum))
            {
            }
            // Each plane is shifted by its own minimum, so that it becomes 0.
            if (allocated == 8)
            {
                for (size_t i = 0; i < n; ++i)
                {
                    bytes[i] = uint8_t(bytes[i] - minimum);
                }
            }
            else
            {
                for (size_t i = 0; i < words; ++i)
                {
                    uint16_t v;
                    std::memcpy(&v, bytes + 2 * i, 2);
                    v = uint16_t(v - minimum);
                    std::memcpy(bytes + 2 * i, &v, 2);
                }
            }
            centre -= float(minimum);
        }
    }

    if (allocated == 16)
    {
        if (info.m_iStored == 12)
        {
            for (size_t i = 0; i < words; ++i)
            {
                uint16_t v;
                std::memcpy(&v, bytes + 2 * i, 2);
                v = StretchTwelveBits(v);
                std::memcpy(bytes + 2 * i, &v, 2);
            }
            centre *= kTwelveBitFactor;
            width *= kTwelveBitFactor;
        }
        result.m_bitDepth = 16;
        result.m_dataType = ProjectIO::UINT16;
    }
    else
    {
        result.m_bitDepth = 8;
        result.m_dataType = ProjectIO::UINT8;
    }

    const uint32_t depth = uint32_t(info.m_ivSize.z);
    const uint64_t frameBytes = uint64_t(uint32_t(info.m_ivSize.x)) * uint32_t(info.m_ivSize.y) *
                                info.m_iComponentCount * (allocated / 8);
    uint64_t frameStart = 0;
    if (depth > 1)
    {
        if (frameIndex < 0 || uint32_t(frameIndex) >= depth)
        {
            VE_LOG_ERROR("Frame %d of DICOM file \"%s\" does not exist: the file has %u frames.",
                         frameIndex, fileName.c_str(), depth);
            return Description();
        }
        frameStart = uint64_t(frameIndex) * (n / depth);
    }
    if (frameStart + frameBytes > n)
    {
        VE_LOG_ERROR("DICOM file \"%s\" cannot be read: its pixel data is shorter than its image.",
                     fileName.c_str());
        return Description();
    }

    result.m_width = uint32_t(info.m_ivSize.x);
    result.m_height = uint32_t(info.m_ivSize.y);
    result.m_depth = depth;
    result.m_channels = int32_t(info.m_iComponentCount);
    result.m_colorchannels = uint16_t(info.m_iComponentCount);
    result.m_pData = new uint8_t[frameBytes];
    std::memcpy(result.m_pData, bytes + frameStart, frameBytes);
    result.m_windowCenter = ToUInt16(centre);
    result.m_windowWidth = ToUInt16(width);
    return result;
}

Raster DICOMReader::ReadImagePlane(int32_t index)
{
    const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(
        ProjectIO::DataType(m_series.m_dataType), ProjectIO::Channels(m_series.m_channels));
    Raster raster =
        Raster::ConstructEmpty(type, glm::ivec3(int(m_series.m_width), int(m_series.m_height), 1));

    const std::string& file = m_files[size_t(index) % m_files.size()];
    // A list of several files holds one plane per file: each gives its first frame.
    const int32_t frame = m_files.size() == 1 ? index : 0;
    Description plane;
    try
    {
        plane = ReadDICOM(file, frame);
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR("Plane %d of the DICOM series (\"%s\") cannot be decoded and is left blank: "
                     "%s.",
                     index, file.c_str(), e.what());
        return raster;
    }
    const std::unique_ptr<uint8_t[]> owner(plane.m_pData);
    if (!plane.m_pData)
    {
        return raster;
    }
    if (plane.m_width != m_series.m_width || plane.m_height != m_series.m_height ||
        plane.m_dataType != m_series.m_dataType || plane.m_channels != m_series.m_channels)
    {
        VE_LOG_ERROR("DICOM file \"%s\" does not match its series (%ux%u, %d channel(s) of %u "
                     "bits where the series has %ux%u, %d channel(s) of %u bits); its plane is "
                     "left blank.",
                     file.c_str(), plane.m_width, plane.m_height, plane.m_channels,
                     plane.m_bitDepth, m_series.m_width, m_series.m_height, m_series.m_channels,
                     m_series.m_bitDepth);
        return raster;
    }
    Read(raster, plane);
    return raster;
}

void DICOMReader::Read(Raster& raster, const Description& plane)
{
    const uint64_t rowBytes = uint64_t(plane.m_width) * raster.GetBytesPerVoxel();
    for (uint32_t i = 0; i < plane.m_height; ++i)
    {
        std::memcpy(raster.GetScanLinePtr(int(i), 0, true), plane.m_pData + i * rowBytes, rowBytes);
    }
}

Raster DICOMReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int /*frame*/)
{
    std::lock_guard<std::mutex> lock(m_readMutex);
    const bool wholePlane = offset.x == 0 && offset.y == 0 && size.z == 1 &&
                            size.x == int(m_series.m_width) && size.y == int(m_series.m_height);
    if (!wholePlane)
    {
        VEASSERT(wholePlane, "Reading arbitrary block from dicom not supported");
        return Raster();
    }
    if (!HasSeries() || m_files.empty())
    {
        VE_LOG_ERROR("The DICOM reader has no image to read.");
        return Raster();
    }
    const int depth = GetSize().z;
    if (offset.z < 0 || offset.z >= depth)
    {
        VE_LOG_ERROR("Plane %d is outside the DICOM series of %d planes.", offset.z, depth);
        return Raster();
    }
    return ReadImagePlane(offset.z);
}

glm::ivec3 DICOMReader::GetSize() const
{
    if (!HasSeries())
    {
        return glm::ivec3(0, 0, 0);
    }
    const uint32_t planes = m_files.size() == 1 ? m_series.m_depth : uint32_t(m_files.size());
    return glm::ivec3(int(m_series.m_width), int(m_series.m_height),
                      int(std::min<uint32_t>(planes, std::numeric_limits<int>::max())));
}

glm::vec3 DICOMReader::GetVoxelDimensions()
{
    std::lock_guard<std::mutex> lock(m_voxelMutex);
    if (m_sliceSpacing != 0.0f && !std::isnan(m_sliceSpacing))
    {
        return glm::vec3(m_voxelSize.x, m_voxelSize.y, std::fabs(m_sliceSpacing));
    }
    return m_voxelSize;
}

ProjectIO::DataType DICOMReader::GetDataType() const
{
    return ProjectIO::DataType(m_series.m_dataType);
}

ProjectIO::Channels DICOMReader::GetChannelsCount() const
{
    return HasSeries() ? ProjectIO::Channels(m_series.m_channels) : ProjectIO::SingleChannel;
}

glm::mat4 DICOMReader::GetNIfTIAffine()
{
    const std::string first = m_files.empty() ? std::string() : m_files.front();
    DICOMFileInfo info(first);
    GetDICOMFileInfo(first, info);

    glm::vec3 r = info.m_fvPatientOrientation[0];
    glm::vec3 c = info.m_fvPatientOrientation[1];
    const glm::vec3 p = info.m_fvPatientPosition;
    const glm::vec3 s = GetVoxelDimensions();
    r = glm::length(r) > 0.0f ? glm::normalize(r) : glm::vec3(1.0f, 0.0f, 0.0f);
    c = glm::length(c) > 0.0f ? glm::normalize(c) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 n = glm::cross(r, c);

    // m[k] holds row k: each row is scaled by the voxel size of its own index.
    glm::mat4 m(0.0f);
    for (int k = 0; k < 3; ++k)
    {
        m[k] = glm::vec4(r[k] * s[k], c[k] * s[k], n[k] * s[k], p[k]);
    }
    m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    // Patient axes (left-right and posterior-anterior flipped) to the NIfTI frame.
    m[0] = -m[0];
    m[1] = -m[1];
    return m;
}

glm::vec4 DICOMReader::GetDCMBiasAndScale()
{
    const std::string first = m_files.empty() ? std::string() : m_files.front();
    DICOMFileInfo info(first);
    GetDICOMFileInfo(first, info);
    return glm::vec4(info.m_fBias, info.m_fScale, float(info.m_iStored),
                     float(m_signedShift.load()));
}

std::string DICOMReader::GetWindowString() const
{
    const int maximum = m_series.m_dataType == ProjectIO::UINT16 ? 65535 : 255;
    const int half = m_series.m_windowWidth / 2;
    int high = m_series.m_windowCenter + half;
    int low = m_series.m_windowCenter - half > 0 ? m_series.m_windowCenter - half : 0;
    high = std::min(high, maximum);
    low = std::min(low, maximum);
    auto f = [maximum](int v)
    { return std::log(0.01831563888873418f + 0.9816843611112658f * float(v) / float(maximum)); };
    std::string text;
    AppendFixed(text, f(low));
    text += ' ';
    AppendFixed(text, f(high));
    return text;
}
