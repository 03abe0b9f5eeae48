// sources/datalibraries/supplementalfilemanager: the file on the room's TV. Hosts show a
// library file or a slide, read which is shown and restore a card's scene through Core's
// SupplementalFileManager; they do not make one.

%{
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
%}

%ignore SupplementalFileManager::SupplementalFileManager;
%include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
