// DICOM files as a series is found and read: the header walk of each file (meta
// group, explicit and implicit syntaxes, sequences, encapsulated pixel data), the
// series of the reference file's folder, the order of its planes, and the decode of
// each plane (uncompressed, JPEG through DCMTK, JPEG 2000 through OpenJPEG).
#include "foundation/voxels/directorydescription/DirectoryDescription.h"
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFolder folder("series");
    const std::vector<std::string_view> parts = Fuzz::Split(data, size, 3);
    std::vector<std::string> files;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const std::string name = "slice" + std::to_string(i) + ".dcm";
        folder.Write(name, parts[i]);
        files.push_back((folder.Path() / name).string());
    }
    DirectoryDescription description;
    description.InspectForDicomSeriesByReferenceFile(files[0]);
    description.InspectByReferenceFile(files[0]);
    DataProvider provider = OpenDICOMs(files);
    Fuzz::ReadVolumeSample(provider);
    return 0;
}
