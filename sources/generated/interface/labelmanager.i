// sources/foundation/labelmanager: a project's label texts, the labels placed in its volume
// and the label-text CSV import. Hosts reach the live manager through the project
// (BaseProject::GetLabelManager), or make one of their own over a project's store (the
// static ImportLabelsCSV, or InjectDB for the records). The services a project gives its
// manager stay inside.

%{
#include "foundation/labelmanager/LabelManager.h"
%}

// The record of a placed label, as hosts read it.
namespace AnnotationRecords
{
struct PlacedLabelInfo
{
    glm::vec3 position;
    std::string text;
    float scale;
};
} // namespace AnnotationRecords

%template(PlacedLabelInfoVector) std::vector<AnnotationRecords::PlacedLabelInfo>;

// Hosts hold no geometry renderer or label textures: their updates pass None.
%ignore LabelManager::InjectServices;
%include "foundation/labelmanager/LabelManager.h"
