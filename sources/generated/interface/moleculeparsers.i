// sources/foundation/pdbmanager/parsers: the PDB text reader for scripts. The molecule a
// parse returns belongs to the parser and lives until its next parse or its end.

%{
#include "foundation/pdbmanager/parsers/PDBParser.h"
%}

%ignore MoleculeParser::DictionaryEntry;
%ignore MoleculeParser::LookUpElement;
%ignore MoleculeParser::FindDictionaryEntry;
%ignore MoleculeParser::MakeResidueBonds;
%include "foundation/pdbmanager/parsers/PDBElement.h"
%include "foundation/pdbmanager/parsers/MoleculeParser.h"
%ignore PDBParser::ParseColumnInteger;
%include "foundation/pdbmanager/parsers/PDBParser.h"
