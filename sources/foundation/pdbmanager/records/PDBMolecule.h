#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class InteractiveSphere;

// One molecular structure read from a PDB or mmCIF file. Every record is a plain value:
// atoms are copied wherever they are referenced (a chain's list, a residue's list, each
// end of a bond), so no record points at another. Character fields keep the file's
// blanks and are not terminated.

struct PDBAtom
{
    // As the file gives it, blanks kept (one-letter elements' names start with a blank).
    char name[4] = {' ', ' ', ' ', ' '};
    // Left-justified in the first three characters; the fourth is always a blank.
    char residueName[4] = {' ', ' ', ' ', ' '};
    // 0 means "no atom": lookups that find nothing return an atom with serial 0.
    int64_t serial = 0;
    int64_t residueSequence = 0;
    // As read from the file, no unit conversion.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // The chain identifier's first character, then a blank (mmCIF: its first two).
    char chainId[2] = {' ', ' '};
    // The element-table entry the atom matched, upper case, left-justified; blanks when
    // none matched.
    char element[2] = {' ', ' '};
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    float radius = 0.0f;
    // The grabbable sphere the PDB manager gives the atoms of residues; null in freshly
    // read structures.
    std::shared_ptr<InteractiveSphere> interactiveObject;

    bool operator==(const PDBAtom& other) const;
};

// Two atom copies; the same bond as another when the serials match in either order.
struct PDBBond
{
    PDBAtom first;
    PDBAtom second;

    bool SameAtoms(int64_t a, int64_t b) const
    {
        return (first.serial == a && second.serial == b) ||
               (first.serial == b && second.serial == a);
    }
    bool operator==(const PDBBond& other) const
    {
        return first == other.first && second == other.second;
    }
};

struct PDBResidue
{
    char name[3] = {0, 0, 0};
    int64_t sequence = 0;
    // Bonds inside the residue, made from the residue dictionary.
    std::vector<PDBBond> bonds;
    // File order.
    std::vector<PDBAtom> atoms;

    bool operator==(const PDBResidue& other) const;
};

struct PDBChain
{
    char id[2] = {' ', ' '};
    // Every atom of the chain in file order: copies of the atoms of its residues.
    std::vector<PDBAtom> atoms;
    std::vector<PDBResidue> residues;

    bool operator==(const PDBChain& other) const;
};

struct VE_API PDBMolecule
{
    // The persistent part: name, chains and bonds.
    std::string name;
    // In order of first appearance.
    std::vector<PDBChain> chains;
    // Bonds the file gives explicitly (CONECT records, struct_conn rows).
    std::vector<PDBBond> bonds;

    // Run-time state of the PDB manager, not stored: the atom pointed at or grabbed,
    // its residue, the two flags and the label text.
    PDBAtom focusAtom;
    PDBResidue focusResidue;
    bool picked = false;
    bool hovered = false;
    std::string focusText;

    // A copy of the first atom with this serial (chains in order, each chain's atoms in
    // order); an empty atom for 0 or when none has it.
    PDBAtom FindAtomBySerial(int64_t serial) const;
    // Atoms over all chains' lists.
    size_t CountAtoms() const;
};
