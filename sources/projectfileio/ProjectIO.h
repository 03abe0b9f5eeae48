#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/DataType.h"
#include "projectfileio/Project.h"

#include <filesystem>
#include <string>

namespace ProjectIO
{
// Creates the folder folder/name with the container name.veg and its metadata store,
// and returns the open project (status PS_CREATED). With maskMode it creates the
// mask file folder/name.vek instead (replacing one that is there) and no metadata.
// An unopened handle, with an error logged, when a container of that name exists
// already or the files cannot be made.
VE_API Project CreateProject(const std::filesystem::path& folder, const std::string& name,
                             bool maskMode);

// Opens a container (or a mask-mode project file). An unopened handle, with the
// reason logged, when it cannot be opened. A path that is open already shares the
// open project.
VE_API Project OpenProject(const std::filesystem::path& path);

// By the extension alone, ignoring case: ".veg" containers and ".ims" Imaris files.
VE_API bool IsAProjectFile(const std::filesystem::path& path);

// Reads the container's header: true when its protection or signature flag is set.
VE_API bool IsProjectSigned(const std::filesystem::path& path);

// "8-Bit", "16-Bit", "32-Bit", "Half-Float" or "Float" for 0 to 4; "" otherwise.
VE_API std::string GetDataTypeAsString(DataType dataType);
} // namespace ProjectIO
