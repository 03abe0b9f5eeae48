#pragma once
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h"

#include <glm/vec3.hpp>
#include <map>
#include <string>

// The names of the onion tracking records under the current experiment and their reading,
// shared by the loading, the edits and the file import.
namespace OnionDetail
{
inline constexpr const char* kSeriesPrefix = "multiTracking::";
inline constexpr const char* kOldSeriesPrefix = "onion_series::";
inline constexpr const char* kHandleGroup = "Default";

// experiment::multiTracking::<id>.
std::string SeriesKey(const ProjectIO::DBAccessor& db, int id);
// The last piece of a key split at ':' as a decimal ID; false when it is not one.
bool ParseSeriesID(const std::string& key, int& id);
// Moves the older records, divided by the voxel size, under the series keys of the IDs
// their keys end in, in one write that also deletes every older record.
void ConvertOldRecords(ProjectIO::DBAccessor& db, const glm::vec3& voxelSize);
// Every series record of the store with at least one position, by ID (a later key of an ID
// replaces an earlier one); damaged records and keys without an ID are left out with their
// reason.
OnionTrackingManager::SeriesMap ReadSeriesRecords(const ProjectIO::DBAccessor& db);
} // namespace OnionDetail
