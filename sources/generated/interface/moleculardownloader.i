// sources/foundation/pdbmanager/download: structures by identifier or from a file, parsed
// and cached for projects (MolecularDownloader). DownloadPDB and LoadPDB block; another
// host thread may poll the state and call Cancel meanwhile.

%{
#include "foundation/pdbmanager/download/MolecularDownloader.h"
%}

%include "foundation/pdbmanager/download/MolecularDownloader.h"
