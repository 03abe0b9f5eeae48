// sources/projects/roimanager: a project's region of interest, stored regions, mask
// ids, names and colours, and the writer of its mask file.

%{
#include "projects/roimanager/ROIManager.h"
%}

%template(Vec3PairVector) std::vector<std::pair<glm::vec3, glm::vec3> >;
%template(IntBoolPair) std::pair<int, bool>;

// The file mutex is the octree driver's to take; the two-flag form of the menu switch
// is the engine's shorthand for the pair form.
%ignore ROIManager::GetMaskFileMutex;
%ignore ROIManager::SetAreMenusDirty(bool, bool);

%include "projects/roimanager/ROIManager.h"

%template(RoiMetaList) std::vector<ROIManager::RoiMeta>;
