// sources/foundation/cutplanemanager: the display colours of a project's cut-plane slots and
// the hand menus' rebuild flags. Hosts reach the live manager through the project
// (BaseProject::GetCutPlaneManager) or make one over a project's store.

%{
#include "foundation/cutplanemanager/CutPlaneManager.h"
%}

%include "foundation/cutplanemanager/CutPlaneManager.h"
