#pragma once
#include "foundation/voxels/raster/Raster.h"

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
    void Drop(const std::vector<int>& blocks, int frame);
    void DropAll();

private:
    struct FileView;

    std::mutex m_mutex;
    std::map<std::pair<int, int>, Raster> m_blocks;
    std::unique_ptr<FileView> m_file;
};
} // namespace ProjectIO
