#pragma once
#include "projectfileio/DBAccessor.h"

#include <glm/vec3.hpp>
#include <map>
#include <string>

// The names of the measurement records under the current experiment, and the parsing of
// their numbered keys, shared by the loading, the edits and the file imports.
namespace MeasuringDetail
{
inline constexpr const char* kDistanceCount = "numberOfMeasurements";
inline constexpr const char* kAngleCount = "numberOfAngles";
inline constexpr const char* kDistancePrefix = "distanceMeasurements::";
inline constexpr const char* kAnglePrefix = "angleMeasurements::";
inline constexpr const char* kDistanceLabelPrefix = "measurementsLabelPos::";
inline constexpr const char* kAngleLabelPrefix = "angleMeasurementsLabelPos::";
inline constexpr const char* kOldDistancePrefix = "measurements::";
inline constexpr const char* kOldAnglePrefix = "angles::";
inline constexpr const char* kDistanceLabelGroup = "DistanceMeasurementLabels";
inline constexpr const char* kAngleLabelGroup = "AngleMeasurementLabels";

// experiment::name, empty when the store cannot form it.
std::string FullKey(const ProjectIO::DBAccessor& db, const std::string& name);
// The raw "voxelSize", (1, 1, 1) when absent or not a positive finite size.
glm::vec3 ReadVoxelSize(const ProjectIO::DBAccessor& db);
// The positive decimal number at the start of text (digits only), 0 when there is none
// or it is out of range; *rest is what follows it.
int ParseNumber(const std::string& text, size_t from, size_t* rest);
} // namespace MeasuringDetail
