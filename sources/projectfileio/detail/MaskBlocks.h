#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <filesystem>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ProjectIO
{
// The mask blocks a project reads from its current experiment's mask file and holds
// until they are dropped, as every storage back end keeps them. The mask editor
// rewrites the file while the project is open: its index is read again whenever the
// file changed.
class MaskBlocks
{
public:
    MaskBlocks();
    ~MaskBlocks();

    // The mask file of an experiment, beside the project file: its stem + ".vek" for
    // "default", stem + "_" + experiment + ".vek" otherwise.
    static std::filesystem::path PathFor(const std::filesystem::path& projectFile,
                                         const std::string& experiment);

    // The block of `maskFile` (16-bit labels, each side of the project's block size
    // rounded up to a multiple of 4), read once and then held; an invalid raster when
    // the file or the block is missing or unreadable.
    Raster Get(const std::filesystem::path& maskFile, const glm::ivec3& projectBlockSize, int frame,
               int block);
    // The block held for (frame, block), else one read from the record at `entry` of
    // `maskFile` (the mask editor's own index entry, which may be ahead of the index in
    // the file) and then held. An entry of 0 or 1 holds no record: the block is held
    // with every label 0. Bit 0 of a larger entry is the editor's mark; the record
    // lies at the entry without it. An invalid raster (nothing held) when the record
    // cannot be read.
    Raster GetAt(const std::filesystem::path& maskFile, const glm::ivec3& projectBlockSize,
                 int frame, int block, uint64_t entry);
    // The block held for (frame, block), else an invalid raster.
    Raster Held(int frame, int block);
    void Drop(const std::vector<int>& blocks, int frame);
    void DropAll();

private:
    struct FileView;

    // The record of (frame, block) at `entry` of `file`, as a mask block; an invalid
    // raster (and an error logged) when it is not a whole mask record of that block.
    static Raster ReadRecord(Qe::FileHandle& file, const std::filesystem::path& path,
                             const glm::ivec3& blockSize, int frame, int block, uint64_t entry);

    std::mutex m_mutex;
    std::map<std::pair<int, int>, Raster> m_blocks;
    std::unique_ptr<FileView> m_file;
};
} // namespace ProjectIO
