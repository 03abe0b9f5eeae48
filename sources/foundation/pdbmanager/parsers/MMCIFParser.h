#pragma once
#include "common/VeApi.h"
#include "foundation/pdbmanager/parsers/CIFTokenizer.h"
#include "foundation/pdbmanager/parsers/MoleculeParser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ResidueGrouping;

// Reads PDBx/mmCIF structure files: chains, residues and atoms from "atom_site" (chains
// by their whole label_asym_id, residues by auth_seq_id and insertion code, the first
// model only), and bonds between residues from the "struct_conn" rows read before it.
// Files that leave out an author or a label form of the atom name, residue name, sequence
// number or chain are read with the other form.
// PDBx-styled files take the tokenizer's fixed-width path.
class VE_API MMCIFParser : public MoleculeParser, public CIFTokenizer
{
public:
    MMCIFParser();
    ~MMCIFParser() override;

    PDBMolecule* Parse(const std::string& path) override;

    // An optional '-' and decimal digits up to the first other byte; 0 without digits.
    static int64_t ParseInteger(const char* text);
    // A decimal number with optional fraction and exponent, read up to the first byte
    // that cannot continue it; NaN without a mantissa digit (a leading '+' included).
    static float ParseCoordinate(const char* text);

private:
    struct PendingBond
    {
        PDBBond bond;
        std::string firstChain;
        std::string secondChain;
    };

    int32_t ColumnOr(const char* name, const char* substitute);
    void ReadAtomSite();
    void ReadStructConn();
    void ResolvePendingBonds();
    void UpdateProgress();

    int64_t m_fileSize = 0;
    std::vector<PendingBond> m_pendingBonds;
    std::unique_ptr<ResidueGrouping> m_grouping;
};
