// A molecule's binary form as the project opening reads it from a download cache file
// or a project store's embedded structure: every count checked against the bytes before
// anything is allocated for it; what reads back is written and read again.
#include "foundation/pdbmanager/records/MoleculeSerialisation.h"

#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PDBMolecule molecule;
    try
    {
        MoleculeSerialisation::DecodeMolecule(reinterpret_cast<const char*>(data), size, molecule);
    }
    catch (const std::exception&)
    {
        return 0;
    }
    const std::string bytes = MoleculeSerialisation::EncodeMolecule(molecule);
    PDBMolecule back;
    MoleculeSerialisation::DecodeMolecule(bytes.data(), bytes.size(), back);
    if (MoleculeSerialisation::EncodeMolecule(back) != bytes)
        std::abort();
    return 0;
}
