#pragma once
#include "common/Result.h"
#include "datalibraries/VolumeLibrary.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace DataLibraries
{
// The three generations of the volume library's file: the current one (its "Version"
// says whether it is 1.2, 1.1 or 1.0), and the oldest, whose members are the project
// objects themselves.
enum class VolumeLibraryGeneration
{
    Current,
    Oldest,
};

// What a library file holds, read and checked without touching any other file.
struct VolumeLibraryDocument
{
    std::map<std::string, VolumeLibrary::LibraryEntry> entries;
    std::map<std::string, std::string> hashes;
    std::vector<std::string> folders;
    std::vector<std::string> syncedFolders;
    // Names of the entries whose "signed" was 2: to be determined from their file.
    std::set<std::string> undeterminedSignatures;
    // Non-empty "citation" members by entry name.
    std::map<std::string, std::string> citations;
};

// Parses the text of a library file. Version "1.1" documents and the oldest generation
// lose their root folder "Library". Fails with a reason for text that is not JSON, a
// member of the wrong type and an entry name that could leave a folder.
Ve::Result<VolumeLibraryDocument> ParseVolumeLibrary(const std::string& text,
                                                     VolumeLibraryGeneration generation);

// The styled JSON text of a library (version "1.2"); pending citations are written as
// their entries' "citation" members.
std::string WriteVolumeLibrary(const std::map<std::string, VolumeLibrary::LibraryEntry>& entries,
                               const std::map<std::string, std::string>& hashes,
                               const std::vector<std::string>& folders,
                               const std::vector<std::string>& syncedFolders,
                               const std::map<std::string, std::string>& pendingCitations);
} // namespace DataLibraries
