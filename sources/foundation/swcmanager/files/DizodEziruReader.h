#pragma once
#include "common/Result.h"
#include "foundation/swcmanager/graph/SWCGraph.h"

#include <string_view>

namespace SkeletonFiles
{
// The neurons of a DizodEziru JSON file ({"neurons": [{"axon": [...], "dendrite": [...],
// "soma": {...}}, ...]}) as one skeleton in physical units: every axon and dendrite sample
// a vertex (its "sampleNumber", "structureIdentifier", "x", "y", "z"; radius 10 for the
// axon, 14 for dendrites) with an edge from its "parentNumber" unless that is -1, and
// each soma one more vertex of type 1 and radius 22, joined to nothing. Positions are
// moved by (-5900, -4000, -6800), in single precision.
//
// The members of a neuron are read in ascending name order. Each array's sample numbers
// are moved past every id given before it (the first array's stay), and a soma takes the
// id after the largest given so far, so that ids never repeat within the file. A missing
// number reads as 0; a file without "neurons" is an empty skeleton.
//
// Fails, with the reason, when the text is no JSON (comments are allowed), "neurons" is
// not a list of objects, a sample is not an object or a field is not a number.
Ve::Result<SWCP::Graph> ReadDizodEziruJSON(std::string_view text);
} // namespace SkeletonFiles
