// sources/foundation/pointtracemanager: a project's seven colour traces with their
// interpolation between frames, their store records and their CSV and JSON files. Hosts
// reach the live manager through the project (BaseProject::GetPointTraceManager), or make
// one of their own over a project's store for the file operations (the static
// Export/Import members).

%{
#include "foundation/pointtracemanager/PointTraceManager.h"
%}

%rename(PointTrace) PointTraceManager::Trace;
%rename(TraceNearestPoint) PointTraceManager::NearestPoint;
%template(UIntVec3Map) std::map<uint32_t, glm::vec3>;
%template(BoolVec3Pair) std::pair<bool, glm::vec3>;
%include "foundation/pointtracemanager/PointTraceManager.h"
%template(PointTraceVector) std::vector<PointTraceManager::Trace>;
