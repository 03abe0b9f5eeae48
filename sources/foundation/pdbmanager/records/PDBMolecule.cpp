#include "foundation/pdbmanager/records/PDBMolecule.h"

#include <cstring>

bool PDBAtom::operator==(const PDBAtom& other) const
{
    return std::memcmp(name, other.name, 4) == 0 &&
           std::memcmp(residueName, other.residueName, 4) == 0 && serial == other.serial &&
           residueSequence == other.residueSequence && x == other.x && y == other.y &&
           z == other.z && std::memcmp(chainId, other.chainId, 2) == 0 &&
           std::memcmp(element, other.element, 2) == 0 && red == other.red &&
           green == other.green && blue == other.blue && radius == other.radius &&
           interactiveObject == other.interactiveObject;
}

bool PDBResidue::operator==(const PDBResidue& other) const
{
    return std::memcmp(name, other.name, 3) == 0 && sequence == other.sequence &&
           bonds == other.bonds && atoms == other.atoms;
}

bool PDBChain::operator==(const PDBChain& other) const
{
    return std::memcmp(id, other.id, 2) == 0 && atoms == other.atoms && residues == other.residues;
}

PDBAtom PDBMolecule::FindAtomBySerial(int64_t serial) const
{
    if (serial == 0)
        return PDBAtom();
    for (const PDBChain& chain : chains)
        for (const PDBAtom& atom : chain.atoms)
            if (atom.serial == serial)
                return atom;
    return PDBAtom();
}

size_t PDBMolecule::CountAtoms() const
{
    size_t count = 0;
    for (const PDBChain& chain : chains)
        count += chain.atoms.size();
    return count;
}
