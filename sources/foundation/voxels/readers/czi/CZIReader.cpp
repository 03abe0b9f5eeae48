#include "foundation/voxels/readers/czi/CZIReader.h"

#include "foundation/voxels/readers/common/CombineChannels.h"
#include "foundation/voxels/readers/czi/detail/CZIHelpers.h"
#include "foundation/voxels/readers/czi/detail/CZISubBlockDecoding.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <pugixml.hpp>
#include <set>

namespace
{
// Real files have about a dozen axes; more is damage.
constexpr int32_t kMaxDimensionEntries = 64;
// The decoded pixel bytes of one sub-block (16-bit tiles of 16384 x 16384 fit).
constexpr uint64_t kMaxSubBlockBytes = uint64_t(1) << 30;
// A sub-block normally covers one plane; these are the extra plane listings a
// whole directory may add (sub-blocks spanning several z, channels or times).
constexpr int64_t kExtraPlaneBudget = int64_t(1) << 18;
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

pugi::xml_node FirstElement(const pugi::xml_node& root, const char* name)
{
    return root.find_node(
        [name](const pugi::xml_node& n)
        { return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0; });
}

pugi::xml_node FirstDistance(const pugi::xml_node& root, const char* id)
{
    return root.find_node(
        [id](const pugi::xml_node& n)
        {
            return n.type() == pugi::node_element && std::strcmp(n.name(), "Distance") == 0 &&
                   std::strcmp(n.attribute("Id").value(), id) == 0;
        });
}

// The leading number of the text, whatever the process locale; 0 when none.
float ParseFloat(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
    {
        ++text;
    }
    if (*text == '+')
    {
        ++text;
    }
    float value = 0.0f;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    return result.ec == std::errc() ? value : 0.0f;
}

Raster::DataType RasterTypeOf(int32_t dataType)
{
    switch (dataType)
    {
    case 1:
        return Raster::R16;
    case 2:
        return Raster::R32;
    default:
        return Raster::R8;
    }
}

const char* CompressionName(int32_t compression)
{
    switch (compression)
    {
    case CZI::Jpeg:
        return "JPEG";
    case CZI::Lzw:
        return "LZW";
    default:
        return "unknown";
    }
}
} // namespace

struct CZIReader::Placement
{
    int32_t start[3] = {0, 0, 0}; // x, y, z
    int32_t size[3] = {1, 1, 1};
    int32_t timeStart = 0;
    int32_t timeSize = 1;
    int32_t channelStart = 0;
    int32_t channelSize = 1;
    // A sub-sampled layer of an image pyramid: fewer pixels stored than covered.
    bool subsampled = false;
};

CZIReader::~CZIReader() = default;

ProjectIO::Channels CZIReader::GetChannelsCount() const
{
    return ProjectIO::Channels(std::min<size_t>(m_includedChannels.size(), 4));
}

void CZIReader::Reset()
{
    m_channelNames.clear();
    m_channelCount = 0;
    m_frameCount = 0;
    m_size = glm::ivec3(0, 0, 0);
    m_voxelSize = glm::vec3(0.0f, 0.0f, 0.0f);
    m_dataType = 0;
    std::fill(std::begin(m_minimum), std::end(m_minimum), 0);
    std::fill(std::begin(m_maximum), std::end(m_maximum), 0);
    m_subBlocks.clear();
    m_fileHeader = CZI::FileHeader();
    m_fileSize = 0;
}

bool CZIReader::OpenFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Qe::FileHandle file;
    try
    {
        file = Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
    }
    catch (const std::exception&)
    {
        return false; // a path that is no valid UTF-8
    }
    if (!file.Valid())
    {
        return false;
    }
    // What was read from an earlier file does not describe this one.
    Reset();
    m_file = file;
    m_fileSize = m_file.GetSize();

    uint8_t segment[CZI::kSegmentHeaderSize] = {};
    m_file.Seek(0);
    if (!m_file.Read(reinterpret_cast<char*>(segment), sizeof(segment)) ||
        GetCZISegmentKind(CZI::SegmentHeader::Parse(segment).id) != 0)
    {
        VE_LOG_WARNING("WARNING: Input file does not start with a ZISRAWFILE segment.");
        return false;
    }
    // A short file leaves the rest of the header zero: positions 0, reported below.
    uint8_t header[CZI::kFileHeaderSize] = {};
    m_file.Read(reinterpret_cast<char*>(header), sizeof(header));
    m_fileHeader = CZI::FileHeader::Parse(header);
    if (m_fileHeader.directoryPosition == 0)
    {
        VE_LOG_WARNING("WARNING: Missing subblock position.");
        return false;
    }
    if (m_fileHeader.metadataPosition == 0)
    {
        VE_LOG_WARNING("WARNING: Missing metadata position.");
        return false;
    }
    const int64_t directory = m_fileHeader.directoryPosition;
    if (directory < 0 || uint64_t(directory) > m_fileSize ||
        m_fileSize - uint64_t(directory) < CZI::kSegmentHeaderSize + CZI::kDirectoryHeaderSize)
    {
        VE_LOG_ERROR("CZI directory position %lld lies outside the file (%llu bytes).",
                     (long long)directory, (unsigned long long)m_fileSize);
        return false;
    }

    const auto document = ReadCZIMetadata(m_file, m_fileHeader.metadataPosition);
    const int32_t sizeX = FirstElement(*document, "SizeX").text().as_int(0);
    const int32_t sizeY = FirstElement(*document, "SizeY").text().as_int(0);
    const int32_t sizeZ = FirstElement(*document, "SizeZ").text().as_int(0);
    m_size = glm::ivec3(std::max(0, sizeX), std::max(0, sizeY), sizeZ > 0 ? sizeZ : 1);

    m_channelCount = std::max(1, FirstElement(*document, "SizeC").text().as_int(0));
    const pugi::xml_node information = FirstElement(*document, "Information");
    if (information)
    {
        const pugi::xml_node channels = FirstElement(information, "Channels");
        for (const pugi::xml_node& channel : channels.children())
        {
            m_channelNames.emplace_back(channel.attribute("Name").value());
        }
    }
    std::vector<int> included;
    for (int c = 0; c < std::min(m_channelCount, 4); ++c)
    {
        included.push_back(c);
    }
    if (m_channelCount > 4)
    {
        VE_LOG_WARNING("CZI file %s has %d channels: the first 4 are read (others can be chosen).",
                       path.c_str(), m_channelCount);
    }
    SetIncludedChannels(included);

    const pugi::xml_node sizeT = FirstElement(*document, "SizeT");
    m_frameCount = sizeT ? std::max(0, sizeT.text().as_int(0)) : 1;

    ParseDirectory();

    const char* const axes[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k)
    {
        const pugi::xml_node distance = FirstDistance(*document, axes[k]);
        const pugi::xml_node value = distance.find_child(
            [](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
        // Metres in the file, micrometres here.
        m_voxelSize[k] = ParseFloat(value.text().get()) * 1000000.0f;
    }
    if (m_voxelSize.z == 0.0f)
    {
        m_voxelSize.z = 1.0f;
    }

    const std::string pixelType = FirstElement(*document, "PixelType").text().get();
    m_dataType = pixelType == "Gray16" ? 1 : pixelType == "Gray32" ? 2 : 0;
    return true;
}

bool CZIReader::Place(const SubBlockInfo& info, Placement& placement)
{
    const auto& d = info.dimensionEntries;
    const int32_t n = int32_t(d.size());
    int32_t axis[3] = {-1, -1, -1};
    for (int32_t k = 0; k < n; ++k)
    {
        const char names[3] = {'X', 'Y', 'Z'};
        for (int a = 0; a < 3; ++a)
        {
            if (axis[a] < 0 && d[k].Is(names[a]))
            {
                axis[a] = k;
            }
        }
    }
    // Unnamed x and y axes are the first two entries; a sub-block without a
    // "Z" entry is one plane at z 0.
    if (axis[0] < 0 && n > 0)
    {
        axis[0] = 0;
    }
    if (axis[1] < 0 && n > 1)
    {
        axis[1] = 1;
    }
    if (axis[0] < 0 || axis[1] < 0 || axis[0] == axis[1])
    {
        return false;
    }
    placement = Placement();
    for (int a = 0; a < 3; ++a)
    {
        if (axis[a] >= 0)
        {
            placement.start[a] = d[axis[a]].start;
            placement.size[a] = d[axis[a]].size;
        }
    }
    for (int a = 0; a < 2; ++a)
    {
        const int32_t stored = d[axis[a]].storedSize;
        if (stored > 0 && stored != d[axis[a]].size)
        {
            placement.subsampled = true;
        }
    }
    if (info.timeEntryIndex >= 0 && info.timeEntryIndex < n && d[info.timeEntryIndex].Is('T'))
    {
        placement.timeStart = d[info.timeEntryIndex].start;
        placement.timeSize = d[info.timeEntryIndex].size;
    }
    if (info.channelEntryIndex >= 0 && info.channelEntryIndex < n &&
        d[info.channelEntryIndex].Is('C'))
    {
        placement.channelStart = d[info.channelEntryIndex].start;
        placement.channelSize = d[info.channelEntryIndex].size;
    }
    // Every axis covers at least one index and ends inside the 32-bit range.
    const int32_t starts[5] = {placement.start[0], placement.start[1], placement.start[2],
                               placement.timeStart, placement.channelStart};
    const int32_t sizes[5] = {placement.size[0], placement.size[1], placement.size[2],
                              placement.timeSize, placement.channelSize};
    for (int a = 0; a < 5; ++a)
    {
        if (sizes[a] < 1 || int64_t(starts[a]) + int64_t(sizes[a]) > kInt32Max)
        {
            return false;
        }
    }
    return true;
}

void CZIReader::ParseDirectory()
{
    m_subBlocks.clear();
    int64_t minimum[3], maximum[3];
    for (int k = 0; k < 3; ++k)
    {
        minimum[k] = std::numeric_limits<int32_t>::max();
        maximum[k] = std::numeric_limits<int32_t>::min();
    }
    std::copy(minimum, minimum + 3, m_minimum);
    std::copy(maximum, maximum + 3, m_maximum);

    // OpenFile has checked that both headers lie inside the file.
    const uint64_t directory = uint64_t(m_fileHeader.directoryPosition);
    uint8_t segment[CZI::kSegmentHeaderSize] = {};
    uint8_t directoryHeader[CZI::kDirectoryHeaderSize] = {};
    m_file.Seek(directory);
    if (!m_file.Read(reinterpret_cast<char*>(segment), sizeof(segment)) ||
        !m_file.Read(reinterpret_cast<char*>(directoryHeader), sizeof(directoryHeader)))
    {
        VE_LOG_ERROR("CZI directory header could not be read.");
        return;
    }
    if (GetCZISegmentKind(CZI::SegmentHeader::Parse(segment).id) != 1)
    {
        std::printf("WARNING: Incorrect directory segment ID.\n");
    }
    const int32_t count = CZI::Detail::LoadInt32(directoryHeader);
    if (count < 0)
    {
        VE_LOG_ERROR("CZI directory has a negative entry count (%d).", count);
        return;
    }

    uint64_t position = directory + CZI::kSegmentHeaderSize + CZI::kDirectoryHeaderSize;
    int64_t extraBudget = kExtraPlaneBudget;
    bool placedAny = false;
    for (int32_t i = 0; i < count; ++i)
    {
        // Every entry takes at least its header, so the file bounds the loop.
        uint8_t entryBytes[CZI::kEntryHeaderSize];
        m_file.Seek(position);
        if (m_fileSize - position < CZI::kEntryHeaderSize ||
            !m_file.Read(reinterpret_cast<char*>(entryBytes), sizeof(entryBytes)))
        {
            VE_LOG_ERROR("CZI directory lists %d entries, but the file ends after %d of them.",
                         count, i);
            break;
        }
        const CZI::DirectoryEntry entry = CZI::DirectoryEntry::Parse(entryBytes);
        const int32_t n = entry.dimensionCount;
        if (n == 0)
        {
            std::printf("WARNING: Segment has no dimension entries, skipping...\n");
            position += CZI::kEntryHeaderSize;
            continue;
        }
        if (n < 0 ||
            uint64_t(n) * CZI::kDimensionEntrySize > m_fileSize - position - CZI::kEntryHeaderSize)
        {
            VE_LOG_ERROR("CZI directory entry %d claims %d dimension entries, more than the file "
                         "holds; the rest of the directory is left out.",
                         i, n);
            break;
        }
        position += CZI::kEntryHeaderSize + uint64_t(n) * CZI::kDimensionEntrySize;
        if (n > kMaxDimensionEntries)
        {
            VE_LOG_ERROR("CZI directory entry %d has %d dimension entries; it is left out.", i, n);
            continue;
        }

        const int64_t at = entry.filePosition;
        const uint64_t needed = CZI::kSegmentHeaderSize + CZI::kSubBlockHeaderSize +
                                uint64_t(n) * CZI::kDimensionEntrySize;
        if (at < 0 || uint64_t(at) > m_fileSize || m_fileSize - uint64_t(at) < needed)
        {
            VE_LOG_ERROR("CZI sub-block of directory entry %d (at %lld) lies outside the file.", i,
                         (long long)at);
            continue;
        }
        m_file.Seek(uint64_t(at));
        uint8_t subBlockBytes[CZI::kSubBlockHeaderSize];
        std::vector<uint8_t> dimensionBytes(size_t(n) * CZI::kDimensionEntrySize);
        if (!m_file.Read(reinterpret_cast<char*>(segment), sizeof(segment)))
        {
            VE_LOG_ERROR("CZI sub-block of directory entry %d could not be read.", i);
            continue;
        }
        if (GetCZISegmentKind(CZI::SegmentHeader::Parse(segment).id) != 2)
        {
            std::printf("WARNING: Incorrect sub-block segment ID.\n");
        }
        SubBlockInfo info;
        info.offset = uint64_t(at) + CZI::kSegmentHeaderSize;
        if (!m_file.Read(reinterpret_cast<char*>(subBlockBytes), sizeof(subBlockBytes)) ||
            !m_file.Read(reinterpret_cast<char*>(dimensionBytes.data()), dimensionBytes.size()))
        {
            VE_LOG_ERROR("CZI sub-block of directory entry %d could not be read.", i);
            continue;
        }
        info.subBlock = CZI::SubBlock::Parse(subBlockBytes);
        for (int32_t k = 0; k < n; ++k)
        {
            info.dimensionEntries.push_back(CZI::DimensionEntry::Parse(
                dimensionBytes.data() + size_t(k) * CZI::kDimensionEntrySize));
            if (info.dimensionEntries.back().Is('T'))
            {
                info.timeEntryIndex = k;
            }
            if (info.dimensionEntries.back().Is('C'))
            {
                info.channelEntryIndex = k;
            }
        }

        Placement placement;
        if (!Place(info, placement))
        {
            VE_LOG_ERROR("CZI sub-block at %llu has no usable extent; it is left out.",
                         (unsigned long long)info.offset);
            continue;
        }
        if (placement.subsampled)
        {
            continue; // pyramid layers are not part of the full-resolution volume
        }

        int64_t lower[3], upper[3];
        bool fits = true;
        for (int k = 0; k < 3; ++k)
        {
            lower[k] = std::min<int64_t>(minimum[k], placement.start[k]);
            upper[k] =
                std::max<int64_t>(maximum[k], int64_t(placement.start[k]) + placement.size[k]);
            fits = fits && upper[k] - lower[k] <= kInt32Max;
        }
        if (!fits)
        {
            VE_LOG_ERROR(
                "CZI sub-block at %llu would make the volume larger than 2^31 voxels along "
                "an axis; it is left out.",
                (unsigned long long)info.offset);
            continue;
        }

        // Sizes are at most 2^31, so the product fits when checked step by step.
        int64_t planes = int64_t(placement.timeSize) * placement.channelSize;
        if (planes > extraBudget + 1 || planes * placement.size[2] > extraBudget + 1)
        {
            VE_LOG_ERROR("CZI sub-block at %llu covers more planes than the directory allows; it "
                         "is left out.",
                         (unsigned long long)info.offset);
            continue;
        }
        planes *= placement.size[2];
        extraBudget -= planes - 1;

        std::copy(lower, lower + 3, minimum);
        std::copy(upper, upper + 3, maximum);
        placedAny = true;
        for (int64_t t = placement.timeStart; t < int64_t(placement.timeStart) + placement.timeSize;
             ++t)
        {
            for (int64_t c = placement.channelStart;
                 c < int64_t(placement.channelStart) + placement.channelSize; ++c)
            {
                for (int64_t z = placement.start[2];
                     z < int64_t(placement.start[2]) + placement.size[2]; ++z)
                {
                    m_subBlocks[{int32_t(c), int32_t(t), int32_t(z)}].push_back(info);
                }
            }
        }
    }

    for (int k = 0; k < 3; ++k)
    {
        m_minimum[k] = int32_t(minimum[k]);
        m_maximum[k] = int32_t(maximum[k]);
    }
    if (placedAny)
    {
        m_size = glm::ivec3(int32_t(maximum[0] - minimum[0]), int32_t(maximum[1] - minimum[1]),
                            int32_t(maximum[2] - minimum[2]));
    }
}

void CZIReader::ReportCompressionOnce(int32_t compression)
{
    const uint32_t bit = uint32_t(1) << (compression >= 0 && compression < 31 ? compression : 31);
    if ((m_reportedCompressions.fetch_or(bit) & bit) == 0)
    {
        VE_LOG_ERROR("CZI sub-blocks of compression %d (%s) cannot be decoded; they read as zeros.",
                     compression, CompressionName(compression));
    }
}

Raster CZIReader::ReadSubBlock(const SubBlockInfo& info, const Placement& placement)
{
    const Raster::DataType type = RasterTypeOf(m_dataType);
    const uint64_t bytesPerVoxel = Raster::GetBytesPerVoxel(type);
    const uint64_t width = uint64_t(placement.size[0]);
    const uint64_t height = uint64_t(placement.size[1]);
    const uint64_t depth = uint64_t(placement.size[2]);
    uint64_t needed = 0;
    if (__builtin_mul_overflow(width * bytesPerVoxel, height, &needed) ||
        __builtin_mul_overflow(needed, depth, &needed) || needed > kMaxSubBlockBytes)
    {
        VE_LOG_ERROR("CZI sub-block at %llu of %llu x %llu x %llu pixels is too large to read.",
                     (unsigned long long)info.offset, (unsigned long long)width,
                     (unsigned long long)height, (unsigned long long)depth);
        return Raster();
    }

    const int32_t compression = info.subBlock.entry.compression;
    const bool supported = compression == CZI::Uncompressed || compression == CZI::JpegXr ||
                           compression == CZI::Zstd0 || compression == CZI::Zstd1;
    if (!supported)
    {
        ReportCompressionOnce(compression);
        return Raster();
    }
    const int64_t dataSize = info.subBlock.dataSize;
    const int32_t metadataSize = info.subBlock.metadataSize;
    const uint64_t headerBytes = std::max<uint64_t>(
        CZI::kPaddedHeaderSize,
        CZI::kSubBlockHeaderSize + info.dimensionEntries.size() * CZI::kDimensionEntrySize);
    if (dataSize < 0 || metadataSize < 0)
    {
        VE_LOG_ERROR("CZI sub-block at %llu has a negative data or metadata size.",
                     (unsigned long long)info.offset);
        return Raster();
    }
    const uint64_t pixelStart = info.offset + headerBytes + uint64_t(metadataSize);
    // Raw pixels take exactly what the pixels need; compressed ones all the data.
    const uint64_t stored = compression == CZI::Uncompressed ? needed : uint64_t(dataSize);
    if (compression == CZI::Uncompressed && needed > uint64_t(dataSize))
    {
        VE_LOG_ERROR("CZI sub-block at %llu holds %lld bytes of pixels; its %llu x %llu x %llu "
                     "pixels need %llu.",
                     (unsigned long long)info.offset, (long long)dataSize,
                     (unsigned long long)width, (unsigned long long)height,
                     (unsigned long long)depth, (unsigned long long)needed);
        return Raster();
    }
    if (stored > kMaxSubBlockBytes)
    {
        VE_LOG_ERROR("CZI sub-block at %llu has %llu bytes of compressed pixels, too many to read.",
                     (unsigned long long)info.offset, (unsigned long long)stored);
        return Raster();
    }
    if (pixelStart > m_fileSize || m_fileSize - pixelStart < stored)
    {
        VE_LOG_ERROR("CZI sub-block at %llu extends past the end of the file; it reads as zeros.",
                     (unsigned long long)info.offset);
        return Raster();
    }

    CZI::DecodedPixels pixels;
    try
    {
        pixels.bytes.reset(new uint8_t[stored > 0 ? stored : 1]);
        pixels.size = stored;
        bool read;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_file.Seek(pixelStart);
            read = m_file.Read(reinterpret_cast<char*>(pixels.bytes.get()), stored);
        }
        if (!read)
        {
            VE_LOG_ERROR("CZI sub-block at %llu could not be read.",
                         (unsigned long long)info.offset);
            return Raster();
        }
        if (compression != CZI::Uncompressed)
        {
            const CZI::DecodedPixels packed = std::move(pixels);
            Ve::Result<CZI::DecodedPixels> decoded =
                Ve::Status::Error("a JPEG XR sub-block holds one plane");
            if (compression == CZI::Zstd0)
            {
                decoded = CZI::DecodeZstd0(packed.bytes.get(), packed.size, kMaxSubBlockBytes);
            }
            else if (compression == CZI::Zstd1)
            {
                decoded = CZI::DecodeZstd1(packed.bytes.get(), packed.size, kMaxSubBlockBytes);
            }
            else if (depth == 1)
            {
                decoded = CZI::DecodeJpegXr(packed.bytes.get(), packed.size, int(width),
                                            int(height), kMaxSubBlockBytes);
            }
            if (!decoded)
            {
                VE_LOG_ERROR("CZI sub-block at %llu cannot be decoded: %s.",
                             (unsigned long long)info.offset, decoded.Reason().c_str());
                return Raster();
            }
            pixels = std::move(decoded).Value();
            if (pixels.size < needed)
            {
                VE_LOG_ERROR("CZI sub-block at %llu decodes to %llu bytes; its pixels need %llu.",
                             (unsigned long long)info.offset, (unsigned long long)pixels.size,
                             (unsigned long long)needed);
                return Raster();
            }
        }

        // Rows of the stored order: for each row y, that row of every slice z.
        Raster tile = Raster::ConstructEmpty(
            type, glm::ivec3(placement.size[0], placement.size[1], placement.size[2]));
        const uint64_t rowBytes = width * bytesPerVoxel;
        const uint8_t* source = pixels.bytes.get();
        for (uint64_t y = 0; y < height; ++y)
        {
            for (uint64_t z = 0; z < depth; ++z)
            {
                std::memcpy(tile.GetScanLinePtr(int(y), int(z), true), source, rowBytes);
                source += rowBytes;
            }
        }
        return tile;
    }
    catch (const std::bad_alloc&)
    {
        VE_LOG_ERROR("CZI sub-block at %llu: out of memory.", (unsigned long long)info.offset);
        return Raster();
    }
}

Raster CZIReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
    {
        return Raster();
    }
    const std::vector<int> included = GetIncludedChannels();
    if (included.empty())
    {
        return Raster();
    }
    if (included.size() > 4)
    {
        VE_LOG_ERROR("CZI reader: %zu channels are included; at most 4 are read together.",
                     included.size());
        return Raster();
    }
    const Raster::DataType type = RasterTypeOf(m_dataType);
    std::vector<Raster> channels;
    for (size_t i = 0; i < included.size(); ++i)
    {
        channels.push_back(Raster::ConstructEmpty(type, size));
    }

    for (size_t i = 0; i < included.size(); ++i)
    {
        // Every sub-block covering one of the box's planes, once.
        std::vector<SubBlockInfo> candidates;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::set<uint64_t> seen;
            for (int64_t z = offset.z; z < int64_t(offset.z) + size.z; ++z)
            {
                // Plane z of the box is the file's z counted from the first one.
                const int64_t fileZ = z + m_minimum[2];
                if (fileZ < std::numeric_limits<int32_t>::min() || fileZ > kInt32Max)
                {
                    continue;
                }
                const auto found = m_subBlocks.find({included[i], frame, int32_t(fileZ)});
                if (found == m_subBlocks.end())
                {
                    continue;
                }
                for (const SubBlockInfo& info : found->second)
                {
                    if (seen.insert(info.offset).second)
                    {
                        candidates.push_back(info);
                    }
                }
            }
        }

        for (const SubBlockInfo& info : candidates)
        {
            Placement placement;
            if (info.subBlock.dataSize == 0 || !Place(info, placement) ||
                placement.timeStart != frame)
            {
                continue;
            }
            const auto target = std::find(included.begin(), included.end(), placement.channelStart);
            if (target == included.end())
            {
                continue;
            }
            glm::ivec3 lo, hi, rel;
            bool meets = true;
            for (int k = 0; k < 3; ++k)
            {
                const int64_t r = int64_t(placement.start[k]) - m_minimum[k];
                const int64_t l = std::max<int64_t>(r, offset[k]);
                const int64_t h =
                    std::min<int64_t>(r + placement.size[k], int64_t(offset[k]) + size[k]);
                meets = meets && l < h;
                rel[k] = int32_t(r);
                lo[k] = int32_t(l);
                hi[k] = int32_t(h);
            }
            if (!meets)
            {
                continue;
            }
            const Raster tile = ReadSubBlock(info, placement);
            if (!tile.Valid())
            {
                continue;
            }
            channels[size_t(target - included.begin())].Place(tile.Crop(lo - rel, hi - lo),
                                                              lo - offset);
        }
    }

    return ReaderCommon::CombineChannels(channels);
}
