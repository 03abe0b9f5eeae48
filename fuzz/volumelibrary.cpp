// The volume library's current file ("VeltrinProjectsLibrary.json", versions 1.2 and the
// 1.0 it was before) as a load reads it: JSON, every member checked for its type and
// every entry name for what could leave a folder; the document it yields is written back
// as a save would.
#include "datalibraries/detail/VolumeLibraryDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto document =
        DataLibraries::ParseVolumeLibrary(text, DataLibraries::VolumeLibraryGeneration::Current);
    if (document)
        DataLibraries::WriteVolumeLibrary(document->entries, document->hashes, document->folders,
                                          document->syncedFolders, document->citations);
    return 0;
}
