#pragma once
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "projectfileio/DBAccessor.h"

#include <functional>
#include <string>
#include <vector>

namespace SWCP
{
// The record walks behind ReadVertexRecords and ReadEdgeRecords, without keeping the
// keys: `visit` gets each readable record with its key, `damaged` the keys of values
// that are not one whole record. Nothing is logged here.
void VisitVertexRecords(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                        const std::function<void(const std::string&, const Vertex&)>& visit,
                        std::vector<std::string>& damaged);
void VisitEdgeRecords(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                      const std::function<void(const std::string&, const Edge&)>& visit,
                      std::vector<std::string>& damaged);
// The records named in a damaged list, for a warning: "3 (first: default::edge::x)".
std::string DescribeKeys(const std::vector<std::string>& keys);
} // namespace SWCP
