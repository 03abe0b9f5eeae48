#pragma once
#include "projectfileio/DBHelpers.h" // the annotation records

#include <string>
#include <vector>

// The stored form of a drawing: int32 stroke count; per stroke int32 node count and its
// 50-byte nodes (ten floats, uint16 stroke id, int32 action, int32 brush mode), all
// little-endian.
namespace DrawingStore
{
using Stroke = std::vector<AnnotationRecords::DrawingNode>;

// The strokes of the bytes up to the first one that cannot be whole: a damaged value keeps
// the strokes before the damage. *problem is empty when every byte was read.
std::vector<Stroke> Decode(const std::string& bytes, std::string* problem);
std::string Encode(const std::vector<Stroke>& drawing);
} // namespace DrawingStore
