#pragma once
#include "projectfileio/DBAccessor.h"
#include "projectfileio/detail/AnnotationRecords.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

// Small typed reads and writes of the metadata store that many managers share.
// The prefix reads of records are DBAccessor::GetDirectoryValues<T> with a record of
// AnnotationRecords.h (ColorPoint, Arrow, Box, Anchor, AngleAnchor).

// The int32 under experiment::name: the first four bytes of the stored value,
// little-endian; the default when absent or shorter.
int32_t ReadDBInt(const ProjectIO::DBAccessor& db, const char* name, const int32_t& defaultValue);
// Four bytes under experiment::name.
bool WriteDBInt(ProjectIO::DBAccessor& db, const char* name, int32_t value);

// Three float32 x, y, z under a key used exactly as given ("voxelSize" is read this
// way); the default when absent or shorter than twelve bytes.
glm::vec3 ReadDBVec3(const ProjectIO::DBAccessor& db, const char* key,
                     const glm::vec3& defaultValue);
bool WriteDBVec3(ProjectIO::DBAccessor& db, const char* key, const glm::vec3& value);
// The project's voxel size under the raw key "voxelSize": (1, 1, 1) when absent, short, or
// not a positive finite size (positions are divided by it).
glm::vec3 ReadDBVoxelSize(const ProjectIO::DBAccessor& db);

// Record helpers over complete keys (the caller forms "%s::%s" itself). Each value
// is the framework's binary serialisation of the record (AnnotationRecords.h). A
// read gives the default when the key is absent; a value that is too short for its
// record is reported as an error and also gives the default, so that one damaged
// record cannot stop a manager from loading the others.
std::vector<glm::vec3> ReadDBVec3List(const ProjectIO::DBAccessor& db, const std::string& key,
                                      const std::vector<glm::vec3>& defaultValue);
bool WriteDBVec3List(ProjectIO::DBAccessor& db, const std::string& key,
                     const std::vector<glm::vec3>& value);
// int32 count, then four float32 per element ("cutPlanesColorList", "estimatedHistogram").
std::vector<glm::vec4> ReadDBVec4List(const ProjectIO::DBAccessor& db, const std::string& key,
                                      const std::vector<glm::vec4>& defaultValue);
AnnotationRecords::ProofSession
ReadDBProofSession(const ProjectIO::DBAccessor& db, const std::string& key,
                   const AnnotationRecords::ProofSession& defaultValue);
bool WriteDBProofSession(ProjectIO::DBAccessor& db, const std::string& key,
                         const AnnotationRecords::ProofSession& value);
bool WriteDBColorPoint(ProjectIO::DBAccessor& db, const std::string& key,
                       const AnnotationRecords::ColorPoint& value);
bool WriteDBArrow(ProjectIO::DBAccessor& db, const std::string& key,
                  const AnnotationRecords::Arrow& value);
bool WriteDBBox(ProjectIO::DBAccessor& db, const std::string& key,
                const AnnotationRecords::Box& value);
// 5 floats.
bool WriteDBAnchor(ProjectIO::DBAccessor& db, const std::string& key,
                   const AnnotationRecords::Anchor& value);
// 10 floats.
bool WriteDBAngleAnchor(ProjectIO::DBAccessor& db, const std::string& key,
                        const AnnotationRecords::AngleAnchor& value);
