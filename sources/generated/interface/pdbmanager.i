// sources/foundation/pdbmanager: a project's molecular structures (PDBManager). Drawing
// happens in the project's frame and is not a host's call.

%{
#include "foundation/pdbmanager/PDBManager.h"
%}

%ignore PDBManager::Update;
%ignore PDBManager::UpdateSynchronous;
%ignore PDBManager::DrawBond;
%include "foundation/pdbmanager/PDBDrawFrame.h"
%include "foundation/pdbmanager/PDBManager.h"
