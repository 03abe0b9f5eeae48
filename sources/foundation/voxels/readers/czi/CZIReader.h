#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"
#include "foundation/voxels/readers/czi/detail/CZIFormat.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A CZI file (the ZISRAW container) as one volume. The file's own segments are
// parsed here: the file header, the XML metadata (sizes, channel names, frame
// count, voxel spacing in micrometres, pixel type) and the sub-block directory,
// which maps every plane {channel, time point, z} to the sub-blocks covering it.
// The volume's box starts at the smallest sub-block corner.
//
// A read assembles the box of every included channel (at most four; the first
// four channels unless SetIncludedChannels says otherwise) from the
// full-resolution sub-blocks that meet it, and joins them into one raster.
// Sub-block pixels are stored raw, or zstd (with or without hi-lo byte
// packing) or JPEG XR compressed; JPEG and LZW sub-blocks, damaged sub-blocks
// and sub-blocks beyond the end of the file are left out with a logged error,
// their part of the box reading as zeros. Gray8, Gray16 and Gray32 data are
// read as such; every other pixel type is read as 8-bit single-channel data.
//
// Damaged files give logged errors, never reads outside the file or outsized
// allocations: counts, sizes and positions are checked against the file.
//
// Several threads may read at once: each sub-block's seek and read is done
// under the reader's mutex, its decoding outside it. OpenFile must not run
// while another thread reads.
class VE_API CZIReader : public IReader
{
public:
    // One sub-block, listed under every plane it covers.
    struct SubBlockInfo
    {
        // The first 48 bytes of the sub-block segment's data.
        CZI::SubBlock subBlock;
        // The sub-block's own dimension entries.
        std::vector<CZI::DimensionEntry> dimensionEntries;
        // Index of its "T" entry; 3 when it has none (it is then time point 0).
        int32_t timeEntryIndex = 3;
        // Index of its "C" entry; 4 when it has none (it is then channel 0).
        int32_t channelEntryIndex = 4;
        // File offset of the segment's data, just after its 32-byte header.
        uint64_t offset = 0;
    };

    CZIReader() = default;
    ~CZIReader() override;

    // Opens and parses the file (a path as given, UTF-8). False when it does not
    // open (nothing logged), does not start with a ZISRAWFILE segment, or its
    // header lacks the directory or metadata position (logged warnings). A
    // second call replaces the file and everything read from it.
    bool OpenFile(const std::string& path);

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return m_frameCount; }
    // Micrometres; z is 1 when the file gives no z spacing.
    glm::vec3 GetVoxelDimensions() override { return m_voxelSize; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::DataType(m_dataType); }
    // The included channels, at most 4.
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }
    // The "Name" attributes of the metadata's channels.
    std::vector<std::string> GetChannelNames() override { return m_channelNames; }

private:
    // Where a sub-block lies, its missing T, C and Z axes taken as 0 with size 1.
    struct Placement;
    static bool Place(const SubBlockInfo& info, Placement& placement);

    // Back to a reader that has read nothing.
    void Reset();
    // Fills the sub-block map and the box; the mutex is held.
    void ParseDirectory();
    // The sub-block's pixels as rows of its data type, y outer and z inner; an
    // empty raster (after a logged error) when they cannot be had.
    Raster ReadSubBlock(const SubBlockInfo& info, const Placement& placement);
    void ReportCompressionOnce(int32_t compression);

    std::vector<std::string> m_channelNames;
    int32_t m_channelCount = 0;
    int32_t m_frameCount = 0;
    glm::ivec3 m_size = glm::ivec3(0, 0, 0);
    glm::vec3 m_voxelSize = glm::vec3(0.0f, 0.0f, 0.0f);
    int32_t m_dataType = 0;
    int32_t m_minimum[3] = {0, 0, 0};
    int32_t m_maximum[3] = {0, 0, 0};
    std::map<std::vector<int32_t>, std::vector<SubBlockInfo>> m_subBlocks;
    CZI::FileHeader m_fileHeader;
    Qe::FileHandle m_file;
    uint64_t m_fileSize = 0;
    mutable std::mutex m_mutex;
    // Unsupported compressions already reported (bit per kind, 31 for the rest).
    std::atomic<uint32_t> m_reportedCompressions{0};
};
