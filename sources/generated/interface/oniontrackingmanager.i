// sources/foundation/oniontrackingmanager: a project's onion tracking series with their grab
// handles, store records, shared payload with its hash, and their CSV files. Hosts reach the
// live manager through the project (BaseProject::GetOnionTrackingManager), or make one of
// their own over a project's store for the file operations (the static Export/Import
// members). The services a project gives its manager stay inside.

%{
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
%}

%template(MultiTrackingPoints) std::map<int32_t, glm::vec3>;
// The series record, which the manager names OnionTrackingManager::OnionPointSeries; the
// store and the world state carry its colour and positions.
%rename(OnionTrackingSeries) AnnotationRecords::OnionPointSeries;
namespace AnnotationRecords
{
struct OnionPointSeries
{
    std::map<int32_t, glm::vec3> m_framePositions;
    std::shared_ptr<InteractiveObject> m_grabHandle;
    glm::ivec3 m_color;
    bool m_isGrabHandleDirty;
};
} // namespace AnnotationRecords
// Hosts hold no geometry renderer or label textures: their updates pass None.
%ignore OnionTrackingManager::InjectServices;
%ignore OnionTrackingManager::EncodeRecord;
%ignore OnionTrackingManager::DecodeRecord;
#if defined(SWIGPYTHON)
// The shared payload is bytes, and its hash is taken of bytes.
%typemap(out) std::string EncodePayload
%{ $result = PyBytes_FromStringAndSize($1.data(), Py_ssize_t($1.size())); %}
%apply const std::string& value { const std::string& payload };
#endif
%include "foundation/oniontrackingmanager/OnionTrackingManager.h"
%template(OnionTrackingSeriesMap) std::map<int, OnionTrackingManager::OnionPointSeries>;
