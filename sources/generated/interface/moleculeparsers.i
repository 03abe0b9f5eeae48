// sources/foundation/pdbmanager/parsers: the PDB text reader for scripts. The molecule a
// parse returns belongs to the parser and lives until its next parse or its end; its
// proxy keeps the parser's, so that a molecule of a temporary parser stays readable.

%{
#include "foundation/pdbmanager/parsers/PDBParser.h"
%}

#if defined(SWIGPYTHON)
%pythonappend MoleculeParser::Parse %{
    if val is not None:
        val._ve_owner = self
%}
%pythonappend PDBParser::Parse %{
    if val is not None:
        val._ve_owner = self
%}
#endif
%ignore MoleculeParser::DictionaryEntry;
%ignore MoleculeParser::LookUpElement;
%ignore MoleculeParser::FindDictionaryEntry;
%ignore MoleculeParser::MakeResidueBonds;
%include "foundation/pdbmanager/parsers/PDBElement.h"
%include "foundation/pdbmanager/parsers/MoleculeParser.h"
%ignore PDBParser::ParseColumnInteger;
%include "foundation/pdbmanager/parsers/PDBParser.h"
