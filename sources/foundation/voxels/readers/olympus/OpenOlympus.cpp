#include "foundation/voxels/readers/olympus/OpenOlympus.h"

#include "foundation/voxels/readers/olympus/OlympusReader.h"

#include <memory>

DataProvider OpenOlympus(std::string path)
{
    auto reader = std::make_shared<OlympusReader>();
    reader->OpenFile(path);
    return DataProvider(reader);
}
