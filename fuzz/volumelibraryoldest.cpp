// The oldest library file "ProjectLibrary.json" (one object whose members are the
// project objects) as the load restructures and converts it; the document is written
// back as a save would.
#include "datalibraries/detail/VolumeLibraryDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto document =
        DataLibraries::ParseVolumeLibrary(text, DataLibraries::VolumeLibraryGeneration::Oldest);
    if (document)
        DataLibraries::WriteVolumeLibrary(document->entries, document->hashes, document->folders,
                                          document->syncedFolders, document->citations);
    return 0;
}
