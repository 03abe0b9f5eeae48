#pragma once
#include "common/VeApi.h"
#include "foundation/pdbmanager/parsers/MoleculeParser.h"

#include <cstdint>
#include <string>
#include <string_view>

// Reads PDB text files (".pdb", ".ent", ".brk"): ATOM and HETATM records in their fixed
// columns become atoms, grouped into chains by chain identifier and into residues by
// sequence number and insertion code; CONECT records become the molecule's bonds. Only
// the first model of a multi-model file is read. Lines may end in LF, CR LF or CR.
// Serial and sequence numbers may be decimal or hybrid-36 (what writers use past 99,999
// atoms and 9,999 residues).
class VE_API PDBParser : public MoleculeParser
{
public:
    PDBParser() = default;

    PDBMolecule* Parse(const std::string& path) override;

    // A fixed-column integer read right to left: a blank ends it, a '-' negates what was
    // read, digits add by place, so a left-justified number reads as 0. A field that
    // fills its width with a letter first is read as hybrid-36. Other characters make
    // the field invalid: 0, and `valid` false.
    static int64_t ParseColumnInteger(std::string_view field, bool* valid = nullptr);

private:
    bool ReadLines(const std::string& path, const char* data, size_t size);
};
