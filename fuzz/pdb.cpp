// A PDB text file as a structure download or a user's file hands it to the PDB reader:
// atoms, residues with their dictionary bonds (the dictionary made from Debian's
// component table as the build makes it), CONECT bonds; then the molecule's binary form
// written and read back as the download cache does.
#include "foundation/pdbmanager/parsers/PDBParser.h"
#include "foundation/pdbmanager/records/MoleculeSerialisation.h"
#include "support/FuzzSupport.h"
#include "support/ResidueDictionary.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::InstallResidueDictionary();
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
