#pragma once
#include "common/Result.h"
#include "foundation/swcmanager/graph/SWCGraph.h"

#include <cstddef>
#include <glm/vec3.hpp>
#include <string_view>
#include <vector>

namespace SkeletonFiles
{
// The rows of an SWC file as the skeleton imports take them: "id type x y z radius
// parent", fields separated by blanks or tabs however many (column-aligned files
// included), parent -1 for a root; lines of white space and "#" comment lines anywhere.
struct SWCRows
{
    // In file order, `visited` false.
    std::vector<SWCP::Vertex> vertices;
    // Parent to child, one per row whose parent is not -1 and names a row of the file.
    std::vector<SWCP::Edge> edges;
    // The last "# OFFSET x y z" line before the first row; (0, 0, 0) without one.
    glm::vec3 offset{0.0f};
    // Rows whose parent names no row of the file: they are read as roots.
    size_t missingParents = 0;
    // The smallest and largest id.
    int64_t smallestId = 0;
    int64_t largestId = 0;
};

// Fails at the first row that is not seven numbers (integers for id, type and parent,
// finite decimals for the others), at an id that an earlier row has, at an "# OFFSET" line
// that is not three numbers, and for a text without rows; the reason names the line.
Ve::Result<SWCRows> ReadSWCRows(std::string_view text);
} // namespace SkeletonFiles
