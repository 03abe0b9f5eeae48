#include "foundation/voxels/readers/dicom/OpenDICOMs.h"

#include "foundation/voxels/readers/dicom/DICOMReader.h"

#include <memory>

DataProvider OpenDICOMs(std::vector<std::string> files)
{
    auto reader = std::make_shared<DICOMReader>();
    reader->OpenFiles(files);
    return DataProvider(reader);
}
