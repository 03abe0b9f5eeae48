#pragma once
// The targets of the CSV imports of a project's records: the import is what is fuzzed.
#include "FuzzSupport.h"
#include "projectfileio/CoordinateFrame.h"

#include <cstddef>
#include <cstdint>

namespace Fuzz
{
// The input as the CSV file `name`, imported by a fresh manager that knows a project of 100
// frames of 512 x 512 x 64 voxels of 0.5 x 0.5 x 2 (origin at the bottom left) and has no
// store.
template <typename Manager> void ImportCsv(const uint8_t* data, size_t size, const char* name)
{
    const TempFile file(data, size, name);
    ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(512.0f, 512.0f, 64.0f));
    frame.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
    Manager manager;
    manager.SetFrameCount(100);
    manager.IngestCSV(file.Path(), frame);
}
} // namespace Fuzz
