// sources/foundation/pdbmanager/records: a molecular structure (PDBMolecule and its
// chains, residues, atoms and bonds) as read-only values. The fixed character fields come
// out as strings; the atoms' grabbable spheres stay inside.

%{
#include "foundation/pdbmanager/records/PDBMolecule.h"
%}

%ignore PDBAtom::name;
%ignore PDBAtom::residueName;
%ignore PDBAtom::chainId;
%ignore PDBAtom::element;
%ignore PDBAtom::interactiveObject;
%ignore PDBAtom::operator==;
%ignore PDBBond::operator==;
%ignore PDBResidue::name;
%ignore PDBResidue::operator==;
%ignore PDBChain::id;
%ignore PDBChain::operator==;
%include "foundation/pdbmanager/records/PDBMolecule.h"

%extend PDBAtom
{
    std::string GetName() const { return std::string($self->name, 4); }
    std::string GetResidueName() const { return std::string($self->residueName, 4); }
    std::string GetChainId() const { return std::string($self->chainId, 2); }
    std::string GetElement() const { return std::string($self->element, 2); }
}
%extend PDBResidue
{
    std::string GetName() const { return std::string($self->name, 3); }
}
%extend PDBChain
{
    std::string GetId() const { return std::string($self->id, 2); }
}
%template(PDBAtomVector) std::vector<PDBAtom>;
%template(PDBBondVector) std::vector<PDBBond>;
%template(PDBResidueVector) std::vector<PDBResidue>;
%template(PDBChainVector) std::vector<PDBChain>;
