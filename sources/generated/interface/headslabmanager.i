// sources/foundation/headslabmanager: the slab that follows the head. Hosts switch it and
// choose the hand whose width applies; the project places it every frame.

%{
#include "foundation/headslabmanager/HeadSlabManager.h"
%}

%ignore HeadSlabManager::Update;
%ignore HeadSlabManager::ComputePlanes;
%include "foundation/headslabmanager/HeadSlabManager.h"
