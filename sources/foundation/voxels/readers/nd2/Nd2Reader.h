#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform
{
class Nd2Library;
struct Nd2File;
} // namespace Platform

// An ND2 file read through the ND2 library (platform/Nd2Library.h) as whole
// z-planes. The file's "TimeLoop" gives the frames and its "ZStackLoop" the
// planes (one each when the file has none); any other loop (stage positions, ...)
// is read at its first index. Each sample of a pixel is a channel: 8, 16 and
// 32-bit unsigned or 32-bit float, the first four channels when there are more.
// Voxel size in micrometres from the metadata's axis calibration, (1, 1, 1) when
// the file gives none.
//
// A file that does not open, or whose layout cannot be used, is logged and leaves
// the reader closed (IsOpen false): size 0, no frames, no channels, and reads
// return the default raster. A plane the library fails to deliver is logged and
// reads as zeros.
//
// The library's handle is not assumed thread-safe: every call on it is made
// under the reader's mutex, so reads from several threads take turns.
class VE_API Nd2Reader : public IReader
{
public:
    Nd2Reader();
    ~Nd2Reader() override;
    Nd2Reader(const Nd2Reader&) = delete;
    Nd2Reader& operator=(const Nd2Reader&) = delete;

    // Closes a file opened before, opens `path` (passed on as given, UTF-8) and
    // reads its attributes and loops.
    void OpenFile(std::string path);
    // True exactly when the reader holds an open file handle.
    bool IsOpen() const;

    // Whole planes only: offset (0, 0, z) and size (width, height, n) of planes inside
    // the stack, at a frame below GetFrameCount. Other boxes are reported and read as
    // the default raster.
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    glm::vec3 GetVoxelDimensions() override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }

private:
    // What a file is read as, taken from its attributes and loops.
    struct Layout
    {
        glm::ivec3 size = glm::ivec3(0, 0, 0);
        int frames = 0;
        ProjectIO::DataType dataType = ProjectIO::UINT8;
        uint32_t components = 0;
        uint32_t bitsPerComponent = 0;
        // Delivered: at most four.
        int channels = 0;
        // Per coordinate loop: 't' time, 'z' z-stack, '-' read at index 0.
        std::string loopRoles;
        glm::vec3 voxelSize = glm::vec3(1.0f, 1.0f, 1.0f);
    };

    void CloseLocked();
    // Fills m_layout from the open file; false with the reason when it cannot be used.
    Ve::Status ReadLayoutLocked();
    bool ReadPlaneLocked(int z, int frame, Raster& target, int targetZ);

    mutable std::mutex m_mutex;
    std::shared_ptr<Platform::Nd2Library> m_library;
    Platform::Nd2File* m_file = nullptr;
    std::string m_path;
    Layout m_layout;
};
