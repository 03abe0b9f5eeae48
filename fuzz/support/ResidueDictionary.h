#pragma once
// The residue dictionary the structure readers look bonds up in, made from Debian's
// component table as the build makes it, for the targets whose parsers read residues.
#include "FuzzSupport.h"
#include "foundation/pdbmanager/parsers/ResidueDictionaryBuilder.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <exception>
#include <filesystem>
#include <string>

namespace Fuzz
{
// Writes the dictionary into the process's folder and adds it to the resource search path.
inline void InstallResidueDictionary()
{
    const std::filesystem::path folder = ProcessFolder() / "hetdictionary";
    std::filesystem::create_directories(folder);
    try
    {
        std::string reason;
        ResidueDictionaryBuilder::Write(
            ResidueDictionaryBuilder::Build("/usr/share/pymol/data/chem_comp_bond-top100.cif"),
            folder.string(), reason);
    }
    catch (const std::exception&)
    {
        // Without pymol-data the readers run with an empty dictionary.
    }
    Qe::FileSystem::AddResourcesSearchPath(folder);
}
} // namespace Fuzz
