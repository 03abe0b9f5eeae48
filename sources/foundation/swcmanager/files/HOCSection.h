#pragma once
#include "foundation/swcmanager/graph/SWCGraph.h"

#include <cstdint>
#include <memory>
#include <vector>

// One section of a HOC morphology: an unbranched run of points of one structure type,
// whose start joins the end of its parent section. The readers and writers keep their
// sections in lists of shared handles; the parent is a weak one, so that a chain of a
// hundred thousand sections is let go of without a chain of releases.
struct HOCSection
{
    // The number after "sections[" in the file (files read only).
    int32_t index = 0;
    int32_t type = 0;
    std::vector<SWCP::Vertex> points;
    std::weak_ptr<HOCSection> parent;
};
