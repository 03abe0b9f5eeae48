// A PDB text file as a structure download or a user's file hands it to the PDB reader:
// atoms, residues with their dictionary bonds (the dictionary made from Debian's
// component table as the build makes it), CONECT bonds; then the molecule's binary form
// written and read back as the download cache does.
#include "foundation/pdbmanager/parsers/PDBParser.h"
#include "foundation/pdbmanager/parsers/ResidueDictionaryBuilder.h"
#include "foundation/pdbmanager/records/MoleculeSerialisation.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/FuzzSupport.h"

#include <exception>
#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::filesystem::path folder = Fuzz::ProcessFolder() / "hetdictionary";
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
        // Without pymol-data the reader runs with an empty dictionary.
    }
    Qe::FileSystem::AddResourcesSearchPath(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "fuzz.pdb");
    PDBParser parser;
    if (PDBMolecule* molecule = parser.Parse(file.Path()))
    {
        const std::string bytes = MoleculeSerialisation::EncodeMolecule(*molecule);
        PDBMolecule back;
        MoleculeSerialisation::DecodeMolecule(bytes.data(), bytes.size(), back);
    }
    return 0;
}
