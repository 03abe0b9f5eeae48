#include "foundation/voxels/readers/dicom/DICOMReader.h"

#include "foundation/voxels/j2khelper/J2KHelper.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/common/VolumeBox.h"
#include "foundation/voxels/readers/dicom/records/DICOMSampleMapping.h"
#include "logging/Print.h"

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

void AppendFixed(std::string& text, float value)
{
    char buffer[64];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    text.append(buffer, r.ptr);
}

bool UsableSpacing(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

// What a file's image is, as far as planes of one series must agree on it.
std::string DescribeImage(const DICOMFileInfo& info)
{
    return std::to_string(info.m_ivSize.x) + " x " + std::to_string(info.m_ivSize.y) + ", " +
           std::to_string(info.m_iComponentCount) + " sample(s) per pixel, " +
           std::to_string(info.m_iStored) + " of " + std::to_string(info.m_iAllocated) + " bits, " +
           (info.m_bSigned ? "signed" : "unsigned");
}

bool FitsSeries(const DICOMFileInfo& info, const DICOMFileInfo& reference)
{
    return info.m_ivSize.x == reference.m_ivSize.x && info.m_ivSize.y == reference.m_ivSize.y &&
           info.m_iComponentCount == reference.m_iComponentCount &&
           info.m_iAllocated == reference.m_iAllocated && info.m_iStored == reference.m_iStored &&
           info.m_bSigned == reference.m_bSigned;
}

glm::vec3 Direction(const glm::vec3& v, const glm::vec3& fallback)
{
    const float length = glm::length(v);
    return std::isfinite(length) && length > 0.0f ? v / length : fallback;
}

glm::vec3 RowDirection(const DICOMFileInfo& info)
{
    return Direction(info.m_fvPatientOrientation[0], glm::vec3(1.0f, 0.0f, 0.0f));
}

glm::vec3 ColumnDirection(const DICOMFileInfo& info)
{
    return Direction(info.m_fvPatientOrientation[1], glm::vec3(0.0f, 1.0f, 0.0f));
}

// The direction in which the planes of a series follow each other.
glm::vec3 SliceNormal(const DICOMFileInfo& info)
{
    return Direction(glm::cross(RowDirection(info), ColumnDirection(info)),
                     glm::vec3(0.0f, 0.0f, 1.0f));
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
    m_walked.reset();
    Cleanup();
    m_series = Description();
    m_reference = DICOMFileInfo();
    m_signedShift = 0;

    // The first readable file given describes the series; the others must fit it.
    std::vector<DICOMFileInfo> kept;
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
        if (!kept.empty() && !FitsSeries(info, kept.front()))
        {
            VE_LOG_WARNING("DICOM file \"%s\" is left out of the series: its image (%s) does not "
                           "fit that of the series' first file \"%s\" (%s).",
                           path.c_str(), DescribeImage(info).c_str(),
                           kept.front().m_strFileName.c_str(), DescribeImage(kept.front()).c_str());
            continue;
        }
        kept.push_back(std::move(info));
    }

    // Positions (along the reference's slice normal) order the files unless instance
    // numbers tell more of them apart (stacks at the same place, one position).
    std::map<float, size_t> byPosition;
    std::map<float, size_t> byInstance;
    const glm::vec3 normal = kept.empty() ? glm::vec3(0.0f, 0.0f, 1.0f) : SliceNormal(kept.front());
    for (size_t i = 0; i < kept.size(); ++i)
    {
        byPosition[glm::dot(kept[i].m_fvPatientPosition, normal)] = i;
        byInstance[float(kept[i].m_iImageIndex)] = i;
    }
    const std::map<float, size_t>& order =
        byPosition.size() >= byInstance.size() ? byPosition : byInstance;
    std::vector<DICOMFileInfo> ordered;
    for (const auto& entry : order)
    {
        ordered.push_back(kept[entry.second]);
        m_files.push_back(kept[entry.second].m_strFileName);
    }
    if (ordered.size() < kept.size())
    {
        VE_LOG_WARNING("%zu of the %zu files of the DICOM series starting with \"%s\" share their "
                       "position and instance number with another file and are left out.",
                       kept.size() - ordered.size(), kept.size(), m_files.front().c_str());
    }

    if (kept.empty())
    {
        std::lock_guard<std::mutex> voxelLock(m_voxelMutex);
        m_voxelSize = glm::vec3(1.0f);
        m_sliceSpacing = 1.0f;
        m_voxelSizeFixed = true;
        VE_LOG_ERROR("None of the %zu file(s) given is a DICOM image that can be read.",
                     files.size());
        return;
    }
    m_reference = kept.front();
    m_signedShift = DescribeSamples(m_reference).SignedShift();
    DescribeGeometry(ordered, byPosition.size());

    Ve::Result<Description> series = Ve::Result<Description>::Error("");
    try
    {
        series = ReadDICOM(m_reference.m_strFileName, 0);
    }
    catch (const std::exception& e)
    {
        series = Ve::Result<Description>::Error(e.what());
    }
    if (!series)
    {
        VE_LOG_ERROR("DICOM file \"%s\" cannot be decoded: %s.", m_reference.m_strFileName.c_str(),
                     series.Reason().c_str());
        VE_LOG_ERROR("The DICOM series of %zu file(s) described by \"%s\" cannot be decoded; "
                     "there is nothing to read.",
                     m_files.size(), m_reference.m_strFileName.c_str());
        return;
    }
    m_series = series.Value();
    // Only the description is kept: planes are read when asked for.
    Cleanup();
}

void DICOMReader::DescribeGeometry(const std::vector<DICOMFileInfo>& ordered,
                                   size_t distinctPositions)
{
    const DICOMFileInfo& reference = m_reference;
    const std::string& first = ordered.front().m_strFileName;
    const size_t planes =
        ordered.size() == 1 ? size_t(std::max(1, reference.m_ivSize.z)) : ordered.size();

    // The mean distance of the distinct positions along the slice normal, as the
    // volume places its planes at one spacing.
    const glm::vec3 normal = SliceNormal(reference);
    std::vector<float> keys;
    for (const DICOMFileInfo& info : ordered)
    {
        keys.push_back(glm::dot(info.m_fvPatientPosition, normal));
    }
    std::vector<float> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    float spacing = 1.0f;
    if (distinctPositions > 1 && sorted.size() > 1)
    {
        spacing = (sorted.back() - sorted.front()) / float(sorted.size() - 1);
        float smallest = std::numeric_limits<float>::max();
        float largest = 0.0f;
        for (size_t i = 1; i < sorted.size(); ++i)
        {
            smallest = std::min(smallest, sorted[i] - sorted[i - 1]);
            largest = std::max(largest, sorted[i] - sorted[i - 1]);
        }
        const float tolerance = std::max(1e-3f, 0.01f * spacing);
        if (largest - spacing > tolerance || spacing - smallest > tolerance)
        {
            VE_LOG_WARNING("The slices of the DICOM series starting with \"%s\" are not evenly "
                           "spaced (%g to %g mm apart): all are placed %g mm apart, their mean "
                           "distance.",
                           first.c_str(), smallest, largest, spacing);
        }

        // Slices of other orientations (a radial series) or slices shifted within
        // their planes from one to the next (a tilted gantry) are not one stack.
        std::string why;
        for (size_t i = 0; i < ordered.size() && why.empty(); ++i)
        {
            if (glm::length(RowDirection(ordered[i]) - RowDirection(reference)) > 1e-3f ||
                glm::length(ColumnDirection(ordered[i]) - ColumnDirection(reference)) > 1e-3f)
            {
                why = "\"" + ordered[i].m_strFileName + "\" is oriented otherwise than \"" +
                      reference.m_strFileName + "\"";
            }
            else if (i > 0)
            {
                const glm::vec3 step =
                    ordered[i].m_fvPatientPosition - ordered[i - 1].m_fvPatientPosition;
                const float along = glm::dot(step, normal);
                if (glm::length(step - along * normal) > 1e-3f + 0.01f * std::fabs(along))
                {
                    why = "\"" + ordered[i].m_strFileName +
                          "\" is shifted within its plane from the slice before it";
                }
            }
        }
        if (!why.empty())
        {
            VE_LOG_WARNING("The slices of the DICOM series starting with \"%s\" do not lie along "
                           "one axis (%s): they are stacked as parallel planes %g mm apart.",
                           first.c_str(), why.c_str(), spacing);
        }
    }
    else if (UsableSpacing(std::fabs(reference.m_fsliceSpacing)))
    {
        spacing = std::fabs(reference.m_fsliceSpacing);
    }
    else if (planes > 1)
    {
        VE_LOG_WARNING("The DICOM series starting with \"%s\" gives no usable distance between its "
                       "%zu planes (no distinct positions, Spacing Between Slices %g): 1 is used.",
                       first.c_str(), planes, reference.m_fsliceSpacing);
    }

    glm::vec3 voxel(reference.m_fvfAspect.x, reference.m_fvfAspect.y, spacing);
    if (!UsableSpacing(voxel.x) || !UsableSpacing(voxel.y))
    {
        VE_LOG_WARNING("DICOM file \"%s\" gives a pixel spacing of %g (columns) x %g (rows), "
                       "which cannot be used: 1 is used where it is 0 or not a number.",
                       reference.m_strFileName.c_str(), voxel.x, voxel.y);
        voxel.x = UsableSpacing(voxel.x) ? voxel.x : 1.0f;
        voxel.y = UsableSpacing(voxel.y) ? voxel.y : 1.0f;
    }
    if (!UsableSpacing(voxel.z))
    {
        VE_LOG_WARNING("The slices of the DICOM series starting with \"%s\" are 0 mm apart: 1 is "
                       "used.",
                       first.c_str());
        voxel.z = 1.0f;
    }
    std::lock_guard<std::mutex> voxelLock(m_voxelMutex);
    m_voxelSize = voxel;
    m_sliceSpacing = voxel.z;
    m_voxelSizeFixed = true;
}

Ve::Result<std::vector<uint8_t>> DICOMReader::ReadFrameSamples(const DICOMFileInfo& info,
                                                               int32_t frameIndex)
{
    const uint32_t frames = uint32_t(std::max(1, info.m_ivSize.z));
    if (frameIndex < 0 || uint32_t(frameIndex) >= frames)
    {
        return Ve::Result<std::vector<uint8_t>>::Error("frame " + std::to_string(frameIndex) +
                                                       " does not exist: the file has " +
                                                       std::to_string(frames) + " frame(s)");
    }
    if (info.m_bIsJPEGEncoded)
    {
        return DecodeWithDCMTK(info, frameIndex);
    }
    // Only this frame's bytes: a multi-frame file is not read whole for each plane.
    const uint64_t frameBytes = info.GetDataSize() / frames;
    std::vector<uint8_t> samples(frameBytes, 0);
    if (!info.GetData(samples, uint32_t(frameBytes), uint32_t(frameBytes * uint64_t(frameIndex))))
    {
        return Ve::Result<std::vector<uint8_t>>::Error("it cannot be opened");
    }
    if (info.m_bIsBigEndian && info.m_iAllocated == 16)
    {
        for (size_t i = 0; i + 1 < samples.size(); i += 2)
        {
            std::swap(samples[i], samples[i + 1]);
        }
    }
    return samples;
}

Ve::Result<DICOMReader::Description> DICOMReader::ReadDICOM(const std::string& fileName,
                                                            int32_t frameIndex)
{
    using Failure = Ve::Result<Description>;
    if (!m_walked || m_walked->m_strFileName != fileName)
    {
        m_walked.reset();
        DICOMFileInfo walking(fileName);
        if (const Ve::Status walked = WalkHeader(fileName, walking); !walked)
        {
            return Failure(walked);
        }
        m_walked = std::move(walking);
    }
    const DICOMFileInfo& info = *m_walked;

    if (info.m_isJ2K)
    {
        if (frameIndex > 0)
        {
            return Failure::Error("frame " + std::to_string(frameIndex) +
                                  " cannot be read: only the first frame of JPEG 2000 files is "
                                  "served");
        }
        std::vector<uint8_t> stream;
        if (!info.GetJ2kData(stream) || stream.empty())
        {
            return Failure::Error("its JPEG 2000 stream is missing");
        }
        // Throws on a stream OpenJPEG cannot decode.
        // The decoder converts the record's window in place: a copy each time.
        DICOMFileInfo decoding = info;
        Description result = DecodeJ2K(stream.data(), stream.size(), decoding);
        result.m_depth = 1;
        result.m_windowCenter = ToUInt16(decoding.m_fWindowCenter);
        result.m_windowWidth = ToUInt16(decoding.m_fWindowWidth);
        return result;
    }

    const uint32_t allocated = info.m_iAllocated;
    if (allocated != 8 && allocated != 16)
    {
        return Failure::Error("samples of " + std::to_string(allocated) +
                              " bits are not supported (8 and 16 are)");
    }
    if (info.m_iComponentCount != 1 && info.m_iComponentCount != 3)
    {
        return Failure::Error(std::to_string(info.m_iComponentCount) +
                              " samples per pixel are not supported");
    }
    if (!info.m_bIsJPEGEncoded && info.m_iComponentCount == 3 && info.m_iPlanarConfig != 0)
    {
        return Failure::Error("colour stored plane by plane (Planar Configuration " +
                              std::to_string(info.m_iPlanarConfig) + ") is not supported");
    }
    Ve::Result<std::vector<uint8_t>> read = ReadFrameSamples(info, frameIndex);
    if (!read)
    {
        return Failure(read.GetStatus());
    }
    std::vector<uint8_t>& samples = read.Value();
    const uint64_t frameBytes = uint64_t(uint32_t(info.m_ivSize.x)) * uint32_t(info.m_ivSize.y) *
                                info.m_iComponentCount * (allocated / 8);
    if (samples.size() < frameBytes)
    {
        return Failure::Error("its pixel data is shorter than its image");
    }

    // One mapping for every plane of the series, whatever the plane holds.
    const DICOMSampleMapping mapping = DescribeSamples(info);
    uint8_t* bytes = samples.data();
    if (allocated == 16 && (mapping.isSigned || mapping.Stretches()))
    {
        for (uint64_t i = 0; i + 1 < frameBytes; i += 2)
        {
            uint16_t word;
            std::memcpy(&word, bytes + i, 2);
            const uint16_t v = uint16_t(mapping.Voxel(mapping.ValueOfWord(word)));
            std::memcpy(bytes + i, &v, 2);
        }
    }
    else if (allocated == 8 && mapping.isSigned)
    {
        for (uint64_t i = 0; i < frameBytes; ++i)
        {
            bytes[i] = uint8_t(mapping.Voxel(mapping.ValueOfWord(bytes[i])));
        }
    }
    float centre = 0.0f;
    float width = 0.0f;
    mapping.MapWindow(info, centre, width);

    Description result;
    result.m_bitDepth = allocated;
    result.m_dataType = allocated == 16 ? ProjectIO::UINT16 : ProjectIO::UINT8;
    result.m_width = uint32_t(info.m_ivSize.x);
    result.m_height = uint32_t(info.m_ivSize.y);
    result.m_depth = uint32_t(std::max(1, info.m_ivSize.z));
    result.m_channels = int32_t(info.m_iComponentCount);
    result.m_colorchannels = uint16_t(info.m_iComponentCount);
    result.m_pData = new uint8_t[frameBytes];
    std::memcpy(result.m_pData, bytes, frameBytes);
    result.m_windowCenter = ToUInt16(centre);
    result.m_windowWidth = ToUInt16(width);
    return result;
}

Raster DICOMReader::ReadImagePlane(int32_t index)
{
    const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(
        ProjectIO::DataType(m_series.m_dataType), ProjectIO::Channels(m_series.m_channels));

    const std::string& file = m_files[size_t(index) % m_files.size()];
    // A list of several files holds one plane per file: each gives its first frame.
    const int32_t frame = m_files.size() == 1 ? index : 0;
    Ve::Result<Description> read = Ve::Result<Description>::Error("");
    try
    {
        read = ReadDICOM(file, frame);
    }
    catch (const std::exception& e)
    {
        read = Ve::Result<Description>::Error(e.what());
    }
    // A plane that is not there is not a black plane: the caller must know.
    if (!read)
    {
        VE_LOG_ERROR("Plane %d of the DICOM series (\"%s\") cannot be read: %s.", index,
                     file.c_str(), read.Reason().c_str());
        return Raster();
    }
    const Description& plane = read.Value();
    const std::unique_ptr<uint8_t[]> owner(plane.m_pData);
    if (plane.m_width != m_series.m_width || plane.m_height != m_series.m_height ||
        plane.m_dataType != m_series.m_dataType || plane.m_channels != m_series.m_channels)
    {
        VE_LOG_ERROR("Plane %d of the DICOM series (\"%s\") cannot be read: it decodes to %ux%u, "
                     "%d channel(s) of %u bits where the series has %ux%u, %d channel(s) of %u "
                     "bits.",
                     index, file.c_str(), plane.m_width, plane.m_height, plane.m_channels,
                     plane.m_bitDepth, m_series.m_width, m_series.m_height, m_series.m_channels,
                     m_series.m_bitDepth);
        return Raster();
    }
    Raster raster =
        Raster::ConstructEmpty(type, glm::ivec3(int(m_series.m_width), int(m_series.m_height), 1));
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
    if (!HasSeries() || m_files.empty())
    {
        VE_LOG_ERROR("The DICOM reader has no image to read.");
        return Raster();
    }
    if (!ReaderCommon::AcceptBoxInside("DICOM", offset, size, GetSize()))
    {
        return Raster();
    }
    const bool wholePlane = offset.x == 0 && offset.y == 0 && size.z == 1 &&
                            size.x == int(m_series.m_width) && size.y == int(m_series.m_height);
    if (!wholePlane)
    {
        VE_LOG_ERROR("Reading arbitrary block from dicom not supported");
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

    const glm::vec3 r = RowDirection(info);
    const glm::vec3 c = ColumnDirection(info);
    const glm::vec3 n = glm::cross(r, c);
    const glm::vec3 p = info.m_fvPatientPosition;
    const glm::vec3 s = GetVoxelDimensions();

    // m[k] holds row k: column j is the direction of voxel axis j scaled by that
    // axis's spacing (x along the rows, y down the columns, z across the slices).
    glm::mat4 m(0.0f);
    for (int k = 0; k < 3; ++k)
    {
        m[k] = glm::vec4(r[k] * s.x, c[k] * s.y, n[k] * s.z, p[k]);
    }
    m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    // Patient axes (left-right and posterior-anterior flipped) to the NIfTI frame.
    m[0] = -m[0];
    m[1] = -m[1];
    return m;
}

glm::vec4 DICOMReader::GetDCMBiasAndScale()
{
    return glm::vec4(m_reference.m_fBias, m_reference.m_fScale, float(m_reference.m_iStored),
                     float(m_signedShift));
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
