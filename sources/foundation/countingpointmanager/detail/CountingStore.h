#pragma once
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h" // the annotation records

#include <glm/vec3.hpp>
#include <string>
#include <utility>
#include <vector>

// The counting records of a project's store: names under the current experiment, and the
// reads and writes several files of the module share.
namespace CountingDetail
{
inline constexpr const char* kPointsPrefix = "countingPoints::";
inline constexpr const char* kOldPointsPrefix = "points::";
inline constexpr const char* kUniqueIDKey = "countUniqueID";
inline constexpr const char* kLastTempPointsKey = "lastTempPoints";
inline constexpr const char* kSessionKey = "proofSession";

// The raw "voxelSize", (1, 1, 1) when absent or not a positive size.
glm::vec3 ReadVoxelSize(const ProjectIO::DBAccessor& db);
// The complete prefix of the point records, "<experiment>::countingPoints::"; empty (with
// an error logged) when the experiment's name leaves no room for an identifier in a key.
std::string PointPrefix(const ProjectIO::DBAccessor& db);
// Complete key and bytes of a point (its position as it is to be stored) under the prefix;
// the second form fills strings the caller reuses.
std::pair<std::string, std::string> PointRecord(const std::string& prefix,
                                                const AnnotationRecords::ColorPoint& stored);
void PointRecord(const std::string& prefix, const AnnotationRecords::ColorPoint& stored,
                 std::string& key, std::string& value);
std::pair<std::string, std::string> UniqueIDRecord(const ProjectIO::DBAccessor& db, int32_t id);
// The identifiers 0 to count - 1 in the byte order of their decimal text (0, 1, 10, 100,
// 101, ..., 11, ...), the order of their records' keys.
std::vector<int32_t> DecimalKeyOrder(int32_t count);
bool WritePoint(ProjectIO::DBAccessor& db, const AnnotationRecords::ColorPoint& stored);
bool DeletePoint(ProjectIO::DBAccessor& db, int32_t id);
// Every readable point under "countingPoints::" in key order, positions multiplied by the
// voxel size; damaged records are reported and left out.
std::vector<AnnotationRecords::ColorPoint> ReadStoredPoints(const ProjectIO::DBAccessor& db,
                                                            const glm::vec3& voxelSize);
// Points of older projects ("points::", world positions) become "countingPoints::" records.
void MigrateOldPoints(ProjectIO::DBAccessor& db, const glm::vec3& voxelSize);
// Colours a counting point may have: the palette, the eraser and "Unknown" (0 to 8).
inline bool IsCountingColor(int color)
{
    return color >= 0 && color <= 8;
}
} // namespace CountingDetail
