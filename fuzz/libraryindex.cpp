// The index file of a folder catalogue ("narrationLibrary.json", "supplementalLibrary.json"),
// world-writable by design and edited by hand: its entries are parsed and every path is put
// through the confinement check, whose answers must themselves pass it unchanged.
#include "datalibraries/indexedlibrary/LibraryIndexFile.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto entries = LibraryIndexFile::ParseEntries(text, "fuzz");
    if (!entries)
        return 0;
    for (const auto& [path, index] : *entries)
        for (const char* top : {"narration", "supplemental"})
            if (const auto confined = LibraryIndexFile::ConfinedPath(path, top))
            {
                const auto again = LibraryIndexFile::ConfinedPath(confined->generic_string(), top);
                if (!again || *again != *confined || !LibraryIndexFile::IsConfined(*confined, top))
                    std::abort();
            }
    return 0;
}
