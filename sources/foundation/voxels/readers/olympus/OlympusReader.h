#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// An ".oir" or ".vsi" file read through the Olympus image data access library
// (platform/OlympusLibrary.h). The image's z-stack axis gives the planes and its
// time-lapse axis the frames (one each when it has none); any other axis is read
// at its first index. Channels keep the file's sample type (8, 16, 32-bit
// unsigned or 32-bit float); at most four are delivered: the first four unless
// SetIncludedChannels chose others.
//
// Any box may be read; what lies outside the image reads as zeros. A file that
// does not open, or whose layout cannot be used, is logged and leaves a reader of
// size 0 with no frames and no channels, whose reads return the default raster.
// A rectangle the library fails to deliver is logged and reads as zeros.
//
// Copies share the open file and copy the channel selection. Calls on the file
// are made one at a time, so reads may come from several threads; OpenFile and
// SetIncludedChannels take the reader's mutex, and a read sees the layout from
// before or after them, never a mix.
class VE_API OlympusReader : public IReader
{
public:
    OlympusReader();
    OlympusReader(const OlympusReader& other);
    OlympusReader& operator=(const OlympusReader& other);
    ~OlympusReader() override;

    // Opens `path` (UTF-8) and reads its axes, channels and frame layout.
    void OpenFile(const std::string path);

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return true; }
    // The delivered channels' names in the file ("Channel n" where it has none).
    std::vector<std::string> GetChannelNames() override;
    std::vector<int> GetIncludedChannels() const override;
    // Indices among the file's channels, in the order delivered; indices outside them
    // are dropped and more than four cut to four, with a warning. An empty list, or
    // one left empty, delivers the first four.
    void SetIncludedChannels(const std::vector<int>& channels) override;

private:
    struct State;
    std::shared_ptr<const State> Snapshot() const;
    // m_state with the delivered channels chosen again from m_includedChannels.
    void ChooseChannelsLocked();

    mutable std::mutex m_mutex;
    // Replaced whole, never changed in place: reads work on the one they took.
    std::shared_ptr<const State> m_state;
};
