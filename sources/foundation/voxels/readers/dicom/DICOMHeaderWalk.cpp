// The DICOM header walker: one pass over a file's meta group and data set that
// fills a DICOMFileInfo and finds where the pixel data begins. Every length read
// from the file is checked against what is left of it, so hostile files end the
// walk with a reason instead of a huge allocation, a wild seek or an endless loop.
#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "foundation/voxels/readers/dicom/detail/DICOMFileStream.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace
{
constexpr uint32_t kUndefinedLength = 0xFFFFFFFFu;
// Real data sets nest a handful of levels; this bounds the walker's recursion.
constexpr int kMaxSequenceNesting = 64;
// The leading number of a text value is all the walk takes from it.
constexpr uint32_t kMaxNumberText = 64;

struct TransferSyntax
{
    const char* uid;
    bool implicitVR;
    bool bigEndian;
    bool jpeg;
    bool j2k;
};

const TransferSyntax kTransferSyntaxes[] = {
    {"1.2.840.10008.1.2", true, false, false, false},
    {"1.2.840.10008.1.2.1", false, false, false, false},
    {"1.2.840.10008.1.2.2", false, true, false, false},
    {"1.2.840.10008.1.2.4.50", false, false, true, false},
    {"1.2.840.10008.1.2.4.51", false, false, true, false},
    {"1.2.840.10008.1.2.4.55", false, false, true, false},
    {"1.2.840.10008.1.2.4.57", false, false, true, false},
    {"1.2.840.10008.1.2.4.58", false, false, true, false},
    {"1.2.840.10008.1.2.4.70", false, false, true, false},
    {"1.2.840.10008.1.2.4.80", false, false, true, false},
    {"1.2.840.10008.1.2.4.81", false, false, true, false},
    {"1.2.840.10008.1.2.4.90", false, false, true, true},
    {"1.2.840.10008.1.2.4.91", false, false, true, true},
};

uint16_t Swap16(uint16_t v)
{
    return uint16_t((v >> 8) | (v << 8));
}

bool IsItem(uint16_t group, uint16_t element)
{
    return group == 0xFFFE && element == 0xE000;
}

bool IsItemDelimitation(uint16_t group, uint16_t element)
{
    return group == 0xFFFE && element == 0xE00D;
}

bool IsSequenceDelimitation(uint16_t group, uint16_t element)
{
    return group == 0xFFFE && element == 0xE0DD;
}

// Value representations outside the walker's table whose explicit header, like
// UN's, has two reserved bytes and a 32-bit length.
bool HasLongLength(const char vr[2])
{
    static const char* const kCodes[] = {"UN", "OD", "OL", "OV", "UC", "UR", "SV", "UV"};
    for (const char* code : kCodes)
    {
        if (vr[0] == code[0] && vr[1] == code[1])
        {
            return true;
        }
    }
    return false;
}

// The leading decimal number of a DS value, as the C library's conversion reads it
// in the C locale (whatever the process locale); 0 when there is none or it is
// not finite.
double ParseDecimal(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r'))
    {
        ++begin;
    }
    if (begin < end && *begin == '+')
    {
        ++begin;
    }
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(begin, end, value);
    if (r.ec != std::errc() || !std::isfinite(value))
    {
        return 0.0;
    }
    return value;
}

// Multi-valued decimals: the text up to the first "\" gives the first value, the
// rest is split again; with too few separators the last remainder repeats.
void ParseDecimals(const std::string& text, float* values, int count)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < count; ++i)
    {
        values[i] = float(ParseDecimal(begin, end));
        const char* separator = std::find(begin, end, '\\');
        if (separator != end)
        {
            begin = separator + 1;
        }
    }
}

// The leading decimal integer of an IS value (0 when none), as a 32-bit pattern.
uint32_t ParseInteger(const std::string& text)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
    {
        ++begin;
    }
    if (begin < end && *begin == '+')
    {
        ++begin;
    }
    int64_t value = 0;
    const std::from_chars_result r = std::from_chars(begin, end, value);
    if (r.ec != std::errc() || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<uint32_t>::max())
    {
        return 0;
    }
    return uint32_t(value);
}

float ParseSingleDecimal(const std::string& text)
{
    return float(ParseDecimal(text.data(), text.data() + text.size()));
}

// A text value without its padding (trailing spaces or NUL).
std::string TrimmedText(const std::string& text)
{
    const size_t end = text.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Photometric interpretations whose pixels share their colour samples.
bool IsSubsampledColour(const std::string& photometric)
{
    const std::string p = TrimmedText(photometric);
    return p == "YBR_FULL_422" || p == "YBR_PARTIAL_422" || p == "YBR_PARTIAL_420";
}

// Bytes of `data` where `pattern` first starts, or npos.
size_t FindPattern(const std::vector<uint8_t>& data, const uint8_t* pattern, size_t length)
{
    if (data.size() < length)
    {
        return std::string::npos;
    }
    for (size_t i = 0; i + length <= data.size(); ++i)
    {
        if (std::memcmp(data.data() + i, pattern, length) == 0)
        {
            return i;
        }
    }
    return std::string::npos;
}
} // namespace

bool DICOMReader::GetDICOMFileInfo(const std::string& fileName, DICOMFileInfo& info)
{
    return WalkHeader(fileName, info).IsOk();
}

bool DICOMReader::GetFileStats(const std::string& fileName, uint64_t& fileSize)
{
    std::error_code ec;
    const std::filesystem::path path(Qe::FileSystem::GetNativePathString(fileName));
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // Only regular files: a folder cannot be read and a pipe would block the walk.
    if (ec || !std::filesystem::is_regular_file(status))
    {
        return false;
    }
    fileSize = std::filesystem::file_size(path, ec);
    return !ec;
}

bool DICOMReader::ReadHeaderElemStart(DICOMFileStream& in, uint16_t& group, uint16_t& element,
                                      DICOM_eType& type, uint32_t& length, bool implicitVR,
                                      bool bigEndian)
{
    type = TYPE_UN;
    length = 0;
    if (!in.ReadUInt16(group, false) || !in.ReadUInt16(element, false))
    {
        return false;
    }
    if (group == 0x0002)
    {
        // The file meta information is explicit little endian in every file.
        implicitVR = false;
        bigEndian = false;
    }
    else if (bigEndian)
    {
        group = Swap16(group);
        element = Swap16(element);
    }
    if (implicitVR)
    {
        type = TYPE_Implicit;
        return in.ReadUInt32(length, bigEndian);
    }

    char vr[2];
    if (!in.Read(vr, 2))
    {
        return false;
    }
    if (HasLongLength(vr))
    {
        uint16_t reserved = 0;
        return in.ReadUInt16(reserved, bigEndian) && in.ReadUInt32(length, bigEndian);
    }
    uint16_t shortLength = 0;
    if (!in.ReadUInt16(shortLength, bigEndian))
    {
        return false;
    }
    length = shortLength;
    for (int i = 0; i < 27; ++i)
    {
        if (DICOM_eTypeNames[i][0] == vr[0] && DICOM_eTypeNames[i][1] == vr[1])
        {
            type = DICOM_eType(i);
            break;
        }
    }
    // These carry two reserved bytes (read as the 16-bit length) and a 32-bit length.
    const bool longForm =
        type == TYPE_OB || type == TYPE_OW || type == TYPE_OF || type == TYPE_SQ || type == TYPE_UT;
    if (longForm && length == 0)
    {
        return in.ReadUInt32(length, bigEndian);
    }
    return true;
}

uint32_t DICOMReader::GetUInt(DICOMFileStream& in, DICOM_eType type, uint32_t length,
                              bool bigEndian)
{
    if (length > in.Remaining())
    {
        in.Fail();
        return 0;
    }
    // The whole value is always consumed, so that an odd length cannot throw the
    // walk off the element boundaries.
    uint32_t value = 0;
    switch (type)
    {
    case TYPE_IS:
    case TYPE_Implicit:
    {
        std::string text(std::min(length, kMaxNumberText), '\0');
        in.Read(text.data(), text.size());
        in.Skip(length - text.size());
        value = ParseInteger(text);
        break;
    }
    case TYPE_UL:
        if (length >= 4)
        {
            in.ReadUInt32(value, bigEndian);
            in.Skip(length - 4);
        }
        else
        {
            in.Skip(length);
        }
        break;
    case TYPE_US:
        if (length >= 2)
        {
            uint16_t v = 0;
            in.ReadUInt16(v, bigEndian);
            in.Skip(length - 2);
            value = v;
        }
        else
        {
            in.Skip(length);
        }
        break;
    default:
        in.Skip(length);
        break;
    }
    return in.Good() ? value : 0;
}

void DICOMReader::ReadSizedElement(DICOMFileStream& in, std::string& value, uint32_t length)
{
    if (length > in.Remaining())
    {
        in.Fail();
        value.clear();
        return;
    }
    value.resize(length);
    in.Read(value.data(), length);
}

void DICOMReader::SkipUnusedElement(DICOMFileStream& in, std::string& /*scratch*/, uint32_t length)
{
    in.Skip(length);
}

void DICOMReader::SkipEncapsulated(DICOMFileStream& in, bool bigEndian)
{
    while (in.Good())
    {
        uint16_t group = 0;
        uint16_t element = 0;
        uint32_t length = 0;
        if (!in.ReadUInt16(group, bigEndian) || !in.ReadUInt16(element, bigEndian) ||
            !in.ReadUInt32(length, bigEndian))
        {
            return;
        }
        if (IsSequenceDelimitation(group, element))
        {
            return;
        }
        if (!IsItem(group, element) || length == kUndefinedLength)
        {
            in.Fail();
            return;
        }
        in.Skip(length);
    }
}

void DICOMReader::ParseUndefLengthSequence(DICOMFileStream& in, uint16_t /*group*/,
                                           uint16_t /*element*/, DICOMFileInfo& info,
                                           bool implicitVR, bool bigEndian, int nesting)
{
    if (nesting >= kMaxSequenceNesting)
    {
        in.Fail();
        return;
    }
    int depth = 0;
    std::string scratch;
    while (in.Good() && !in.AtEnd())
    {
        uint16_t g = 0;
        uint16_t e = 0;
        uint32_t length = 0;
        if (!in.ReadUInt16(g, bigEndian) || !in.ReadUInt16(e, bigEndian))
        {
            return;
        }
        if (IsItem(g, e))
        {
            ++depth;
            in.ReadUInt32(length, bigEndian);
            continue;
        }
        if (IsItemDelimitation(g, e))
        {
            --depth;
            in.ReadUInt32(length, bigEndian);
            continue;
        }
        if (IsSequenceDelimitation(g, e))
        {
            in.ReadUInt32(length, bigEndian);
            return;
        }
        in.Seek(in.Tell() - 4);
        // An element outside every item is malformed; it would also be read here
        // again and again.
        if (depth <= 0)
        {
            in.Fail();
            return;
        }
        DICOM_eType type = TYPE_UN;
        if (!ReadHeaderElemStart(in, g, e, type, length, implicitVR, bigEndian))
        {
            return;
        }
        if (length == kUndefinedLength)
        {
            if (type == TYPE_SQ || type == TYPE_Implicit)
            {
                ParseUndefLengthSequence(in, g, e, info, implicitVR, bigEndian, nesting + 1);
            }
            else if (type == TYPE_UN)
            {
                // A sequence whose representation was lost: implicit little endian.
                ParseUndefLengthSequence(in, g, e, info, true, false, nesting + 1);
            }
            else
            {
                SkipEncapsulated(in, bigEndian);
            }
        }
        else
        {
            SkipUnusedElement(in, scratch, length);
        }
    }
}

Ve::Status DICOMReader::WalkHeader(const std::string& fileName, DICOMFileInfo& info)
{
    info.m_bIsJPEGEncoded = false;
    info.m_isJ2K = false;
    info.m_bIsBigEndian = false;
    info.m_strFileName = fileName;
    info.m_ivSize.z = 1;

    uint64_t fileSize = 0;
    if (!GetFileStats(fileName, fileSize))
    {
        return Ve::Status::Error("it is not a file that can be opened");
    }
    if (fileSize < 132)
    {
        return Ve::Status::Error("it is too small to be DICOM");
    }
    DICOMFileStream in;
    if (!in.Open(fileName, fileSize))
    {
        return Ve::Status::Error("it cannot be opened");
    }

    // Spacing met on the way; the reader's voxel size takes it when the walk ends.
    glm::vec3 voxel(0.0f);
    bool voxelMet[3] = {false, false, false};
    auto finish = [&](Ve::Status result)
    {
        if (voxelMet[0] || voxelMet[1] || voxelMet[2])
        {
            std::lock_guard<std::mutex> lock(m_voxelMutex);
            for (int i = 0; i < 3 && !m_voxelSizeFixed; ++i)
            {
                if (voxelMet[i])
                {
                    m_voxelSize[i] = voxel[i];
                }
            }
        }
        return result;
    };
    const char* const kTruncated = "its header is truncated or malformed";

    bool implicitVR = false;
    uint16_t group = 0;
    uint16_t element = 0;
    DICOM_eType type = TYPE_UN;
    uint32_t length = 0;
    std::string scratch;

    char magic[4] = {0, 0, 0, 0};
    in.Seek(128);
    in.Read(magic, 4);
    if (std::memcmp(magic, "DICM", 4) == 0)
    {
        uint64_t metaEnd = 0;
        bool metaEndKnown = false;
        for (;;)
        {
            if (!ReadHeaderElemStart(in, group, element, type, length, implicitVR,
                                     info.m_bIsBigEndian))
            {
                return finish(Ve::Status::Error(kTruncated));
            }
            if (group != 0x0002)
            {
                break;
            }
            if (element == 0x0000)
            {
                if (length != 4)
                {
                    return finish(
                        Ve::Status::Error("its meta information group length is not 4 bytes long"));
                }
                uint32_t value = 0;
                in.ReadUInt32(value, false);
                metaEnd = in.Tell() + value;
                metaEndKnown = true;
            }
            else if (element == 0x0010)
            {
                std::string uid;
                ReadSizedElement(in, uid, length);
                if (!in.Good())
                {
                    return finish(Ve::Status::Error(kTruncated));
                }
                if (!uid.empty() && uid.back() == '\0')
                {
                    uid.pop_back();
                }
                const TransferSyntax* syntax = nullptr;
                for (const TransferSyntax& candidate : kTransferSyntaxes)
                {
                    if (uid == candidate.uid)
                    {
                        syntax = &candidate;
                    }
                }
                if (!syntax)
                {
                    return finish(
                        Ve::Status::Error("its transfer syntax \"" + uid + "\" is not supported"));
                }
                implicitVR = syntax->implicitVR;
                info.m_bIsBigEndian = syntax->bigEndian;
                info.m_bIsJPEGEncoded = syntax->jpeg;
                info.m_isJ2K = syntax->j2k;
                if (metaEndKnown)
                {
                    if (!in.Seek(metaEnd) || !ReadHeaderElemStart(in, group, element, type, length,
                                                                  implicitVR, info.m_bIsBigEndian))
                    {
                        return finish(Ve::Status::Error(kTruncated));
                    }
                    break;
                }
                // Without a group length the meta group ends at the first element
                // of another group, which the loop reads in the data set's encoding.
            }
            else
            {
                SkipUnusedElement(in, scratch, length);
            }
            if (!in.Good())
            {
                return finish(Ve::Status::Error(kTruncated));
            }
        }
    }
    else
    {
        implicitVR = true;
        in.Seek(0);
        if (!ReadHeaderElemStart(in, group, element, type, length, true, false) || group != 0x0008)
        {
            return finish(Ve::Status::Error(
                "it has neither the DICOM preamble nor a data set that begins with "
                "group 0008"));
        }
    }

    const bool bigEndian = info.m_bIsBigEndian;
    while (group != 0x7FE0)
    {
        if (length == kUndefinedLength)
        {
            if (type == TYPE_SQ || type == TYPE_Implicit)
            {
                ParseUndefLengthSequence(in, group, element, info, implicitVR, bigEndian, 0);
            }
            else if (type == TYPE_UN)
            {
                ParseUndefLengthSequence(in, group, element, info, true, false, 0);
            }
            else
            {
                SkipEncapsulated(in, bigEndian);
            }
        }
        else if (type == TYPE_SQ)
        {
            SkipUnusedElement(in, scratch, length);
        }
        else
        {
            // Implicit files carry no kinds: their image integers are binary, Number
            // of Frames is text, and the group-0020 numbers are text.
            DICOM_eType integerType = type;
            if (implicitVR && group == 0x0028)
            {
                integerType = element == 0x0008 ? TYPE_IS : TYPE_US;
            }
            switch ((uint32_t(group) << 16) | element)
            {
            case 0x00080022:
                ReadSizedElement(in, info.m_strAcquDate, length);
                break;
            case 0x00080032:
                ReadSizedElement(in, info.m_strAcquTime, length);
                break;
            case 0x00080060:
                ReadSizedElement(in, info.m_strModality, length);
                break;
            case 0x00081030:
                ReadSizedElement(in, info.m_strDesc, length);
                break;
            case 0x0008103E:
                ReadSizedElement(in, info.m_strSeriesDesc, length);
                break;
            case 0x00180050:
                ReadSizedElement(in, scratch, length);
                info.m_fvfAspect.z = ParseSingleDecimal(scratch);
                voxel.z = info.m_fvfAspect.z;
                voxelMet[2] = true;
                break;
            case 0x00180088:
                ReadSizedElement(in, scratch, length);
                info.m_fsliceSpacing = ParseSingleDecimal(scratch);
                break;
            case 0x00200010:
                ReadSizedElement(in, info.m_strStudyID, length);
                break;
            case 0x00200011:
                info.m_iSeries = GetUInt(in, type, length, bigEndian);
                break;
            case 0x00200013:
                info.m_iImageIndex = GetUInt(in, type, length, bigEndian);
                info.m_hasImageIndex = true;
                break;
            case 0x00200032:
            {
                float v[3];
                ReadSizedElement(in, scratch, length);
                ParseDecimals(scratch, v, 3);
                info.m_fvPatientPosition = glm::vec3(v[0], v[1], v[2]);
                break;
            }
            case 0x00200037:
            {
                float v[6];
                ReadSizedElement(in, scratch, length);
                ParseDecimals(scratch, v, 6);
                info.m_fvPatientOrientation[0] = glm::vec3(v[0], v[1], v[2]);
                info.m_fvPatientOrientation[1] = glm::vec3(v[3], v[4], v[5]);
                break;
            }
            case 0x00201041:
                ReadSizedElement(in, scratch, length);
                info.m_fSliceLocation = ParseSingleDecimal(scratch);
                break;
            case 0x00280002:
                info.m_iComponentCount = GetUInt(in, integerType, length, bigEndian);
                break;
            case 0x00280006:
                info.m_iPlanarConfig = GetUInt(in, integerType, length, bigEndian);
                break;
            case 0x00280008:
                info.m_ivSize.z = int32_t(GetUInt(in, integerType, length, bigEndian));
                break;
            case 0x00280010:
                info.m_ivSize.y = int32_t(GetUInt(in, integerType, length, bigEndian));
                break;
            case 0x00280011:
                info.m_ivSize.x = int32_t(GetUInt(in, integerType, length, bigEndian));
                break;
            case 0x00280030:
            {
                float v[2];
                ReadSizedElement(in, scratch, length);
                ParseDecimals(scratch, v, 2);
                // Row spacing (the distance between rows, along y) comes first.
                info.m_fvfAspect.x = v[1];
                info.m_fvfAspect.y = v[0];
                voxel.x = v[1];
                voxel.y = v[0];
                voxelMet[0] = voxelMet[1] = true;
                break;
            }
            case 0x00280100:
                info.m_iAllocated = GetUInt(in, integerType, length, bigEndian);
                break;
            case 0x00280101:
                info.m_iStored = GetUInt(in, integerType, length, bigEndian);
                break;
            case 0x00280103:
                info.m_bSigned = GetUInt(in, integerType, length, bigEndian) == 1;
                break;
            case 0x00281050:
                ReadSizedElement(in, scratch, length);
                info.m_fWindowCenter = ParseSingleDecimal(scratch);
                break;
            case 0x00281051:
                ReadSizedElement(in, scratch, length);
                info.m_fWindowWidth = ParseSingleDecimal(scratch);
                break;
            case 0x00281052:
                ReadSizedElement(in, scratch, length);
                info.m_fBias = ParseSingleDecimal(scratch);
                break;
            case 0x00281053:
                ReadSizedElement(in, scratch, length);
                info.m_fScale = ParseSingleDecimal(scratch);
                break;
            case 0x00280004:
                ReadSizedElement(in, info.m_strPhotometric, length);
                break;
            default:
                SkipUnusedElement(in, scratch, length);
                break;
            }
        }
        if (!in.Good())
        {
            return finish(Ve::Status::Error(kTruncated));
        }
        // A data set without pixel data (a directory, a report) ends here.
        if (in.AtEnd())
        {
            return finish(Ve::Status::Error("it holds no pixel data"));
        }
        if (!ReadHeaderElemStart(in, group, element, type, length, implicitVR, bigEndian))
        {
            return finish(Ve::Status::Error(kTruncated));
        }
    }

    return finish(LocatePixelData(in, info, type, length, implicitVR));
}

Ve::Status DICOMReader::LocatePixelData(DICOMFileStream& in, DICOMFileInfo& info, DICOM_eType type,
                                        uint32_t length, bool implicitVR)
{
    if (uint64_t(uint32_t(info.m_ivSize.x)) * uint32_t(info.m_ivSize.z) *
            uint32_t(info.m_ivSize.y) ==
        0)
    {
        return Ve::Status::Error(
            "it holds no image (Rows, Columns or Number of Frames missing or 0)");
    }
    const uint64_t expected = info.ComputeExpectedPixelBytes();
    const uint64_t dataSize = info.ComputeDataSize();
    if (expected > std::numeric_limits<uint32_t>::max() ||
        dataSize > std::numeric_limits<uint32_t>::max())
    {
        return Ve::Status::Error("its image is larger than 4 GiB");
    }

    if (!info.m_bIsJPEGEncoded && IsSubsampledColour(info.m_strPhotometric))
    {
        // Two pixels share one pair of colour samples: the value is shorter than three
        // samples per pixel would make it, which is no truncation.
        return Ve::Status::Error("its colour samples are subsampled (Photometric Interpretation " +
                                 TrimmedText(info.m_strPhotometric) +
                                 "), which is supported in JPEG-compressed files only");
    }

    uint64_t offset = 0;
    if (!implicitVR && type == TYPE_UN)
    {
        SearchPixelData(in, info, expected);
        offset = info.m_iOffsetToData;
    }
    else if (implicitVR)
    {
        // A group length (7FE0,0000) may come first.
        uint16_t group = 0;
        uint16_t element = 0;
        while (length < 5)
        {
            if (!in.Skip(length) ||
                !ReadHeaderElemStart(in, group, element, type, length, true, false))
            {
                return Ve::Status::Error("its pixel data is truncated");
            }
        }
        offset = in.Tell();
    }
    else
    {
        if (length == 0 && !in.ReadUInt32(length, info.m_bIsBigEndian))
        {
            return Ve::Status::Error("its pixel data is truncated");
        }
        if (info.m_bIsJPEGEncoded)
        {
            if (!LocateCompressedStream(in, info, length))
            {
                return Ve::Status::Error("no compressed image stream was found in its pixel data");
            }
            info.m_iDataSize = uint32_t(dataSize);
            return Ve::Status::Ok();
        }
        // The samples open the value; a longer value (odd byte counts padded to even
        // length, trailing padding) still begins with them.
        const bool binary = type == TYPE_OB || type == TYPE_OW || type == TYPE_OF;
        if (length == expected || (binary && length != kUndefinedLength && length > expected))
        {
            offset = in.Tell();
        }
        else
        {
            SearchPixelData(in, info, expected);
            offset = info.m_iOffsetToData;
        }
    }
    if (expected > in.Size() || offset + dataSize > in.Size())
    {
        return Ve::Status::Error("its pixel data is truncated");
    }
    info.m_iOffsetToData = uint32_t(offset);
    info.m_iDataSize = uint32_t(dataSize);
    return Ve::Status::Ok();
}

void DICOMReader::SearchPixelData(DICOMFileStream& in, DICOMFileInfo& info, uint64_t expected)
{
    const uint64_t fileSize = in.Size();
    bool found = false;
    uint64_t foundOffset = 0;
    while (in.Good())
    {
        bool hit = false;
        while (in.Tell() + expected < fileSize)
        {
            uint16_t word = 0;
            if (!in.ReadUInt16(word, false))
            {
                break;
            }
            if (word == 0x7FE0)
            {
                hit = true;
                break;
            }
        }
        if (!hit)
        {
            break;
        }
        in.Seek(in.Tell() - 2);
        uint16_t group = 0;
        uint16_t element = 0;
        DICOM_eType type = TYPE_UN;
        uint32_t length = 0;
        if (!ReadHeaderElemStart(in, group, element, type, length, false, info.m_bIsBigEndian))
        {
            break;
        }
        if ((type == TYPE_OB || type == TYPE_OW || type == TYPE_OF) && length == expected)
        {
            found = true;
            foundOffset = in.Tell();
        }
        else
        {
            found = false;
            if (length > in.Remaining())
            {
                break;
            }
            in.Skip(length);
        }
    }
    // Without a candidate the pixel data is taken to be the last bytes of the file;
    // the caller rejects a file too short for that.
    info.m_iOffsetToData =
        uint32_t(found ? foundOffset : (fileSize >= expected ? fileSize - expected : 0));
}

bool DICOMReader::LocateCompressedStream(DICOMFileStream& in, DICOMFileInfo& info, uint32_t length)
{
    const bool bigEndian = info.m_bIsBigEndian;
    const uint64_t valueStart = in.Tell();
    static const uint8_t kJ2KStart[4] = {0xFF, 0x4F, 0xFF, 0x51}; // SOC, then SIZ
    static const uint8_t kJPEGStart[3] = {0xFF, 0xD8, 0xFF};      // SOI, then a marker
    const uint8_t* marker = info.m_isJ2K ? kJ2KStart : kJPEGStart;
    const size_t markerLength = info.m_isJ2K ? 4 : 3;

    if (length == kUndefinedLength)
    {
        // Encapsulated: the offset table item, then the first fragment, which holds
        // the stream (possibly behind a wrapper such as JPEG 2000 file boxes).
        uint16_t group = 0;
        uint16_t element = 0;
        uint32_t itemLength = 0;
        if (in.ReadUInt16(group, bigEndian) && in.ReadUInt16(element, bigEndian) &&
            in.ReadUInt32(itemLength, bigEndian) && IsItem(group, element) && in.Skip(itemLength) &&
            in.ReadUInt16(group, bigEndian) && in.ReadUInt16(element, bigEndian) &&
            in.ReadUInt32(itemLength, bigEndian) && IsItem(group, element))
        {
            const uint64_t fragmentStart = in.Tell();
            const uint64_t window = std::min<uint64_t>({itemLength, in.Remaining(), 1 << 16});
            std::vector<uint8_t> head(window);
            if (in.Read(head.data(), head.size()))
            {
                const size_t at = FindPattern(head, marker, markerLength);
                if (at != std::string::npos)
                {
                    info.m_iOffsetToData = uint32_t(fragmentStart + at);
                    return true;
                }
            }
        }
    }

    // Anything else: the first marker pair on an even position from the value on.
    if (!in.Seek(valueStart))
    {
        return false;
    }
    uint8_t pair[2];
    while (in.Read(pair, 2))
    {
        if (pair[0] == 0xFF && pair[1] == marker[1])
        {
            info.m_iOffsetToData = uint32_t(in.Tell() - 2);
            return true;
        }
    }
    return false;
}
