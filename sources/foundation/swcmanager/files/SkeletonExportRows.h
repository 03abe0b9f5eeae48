#pragma once
#include "foundation/swcmanager/files/SkeletonTypeNames.h"

#include <cstdint>
#include <filesystem>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

namespace SkeletonFiles
{
// One row of an exported tree: its number is its place in the list from 1, its parent
// the number of the row it hangs from (-1 for the first).
struct ExportRow
{
    int32_t type = 0;
    glm::vec3 position{0.0f};
    float radius = 0.0f;
    int64_t parent = -1;
};

// The rows as SWC ("%d %d %.15g %.15g %.15g %.7g %lld\n": number, type, x, y, z, radius,
// parent) or, with `separator` ',', as the CSV export's rows.
void AppendExportRows(std::string& text, const std::vector<ExportRow>& rows, char separator);

// The SWC export's comment block: the graph's own comment lines, then who wrote it and
// when, and the type names.
std::string SWCExportHeader(const std::vector<std::string>& meta, const std::string& projectName,
                            const TypeNames& names, const std::string& timestamp);

// The files of an export of one file per tree: the path without its extension (if it has
// one), then the tree's index: "tree.swc" gives tree00000.swc, tree00001.swc, ... (five
// digits, more past 99999); "skel.csv" gives "skel (0).csv", "skel (1).csv", ...
std::filesystem::path NumberedSWCPath(const std::filesystem::path& path, size_t index);
std::filesystem::path NumberedCSVPath(const std::filesystem::path& path, size_t index);
} // namespace SkeletonFiles
