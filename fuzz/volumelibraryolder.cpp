// The older library file "VeltrinLibrary.json" (version 1.1, folders below the root
// "Library") as the load reads it once it was taken over. What it yields is saved as
// version 1.2, and that save must read back to the same library.
#include "datalibraries/detail/VolumeLibraryDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace DataLibraries;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto document = ParseVolumeLibrary(text, VolumeLibraryGeneration::Current);
    if (!document)
        return 0;
    const std::string saved =
        WriteVolumeLibrary(document->entries, document->hashes, document->folders,
                           document->syncedFolders, document->citations);
    const auto again = ParseVolumeLibrary(saved, VolumeLibraryGeneration::Current);
    if (!again || again->entries.size() != document->entries.size() ||
        again->folders != document->folders || again->hashes != document->hashes ||
        again->citations != document->citations)
        std::abort();
    return 0;
}
