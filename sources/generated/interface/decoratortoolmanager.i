// sources/foundation/decoratortoolmanager: the arrows and boxes of a project. Hosts reach the
// live manager through the project (BaseProject::GetDecoratorToolManager), or make one of
// their own over a project's store; the services a project gives its manager stay inside.

%{
#include "foundation/decoratortoolmanager/DecoratorToolManager.h"
%}

// The records of the decoration store, as hosts read them.
namespace AnnotationRecords
{
struct Arrow
{
    glm::vec4 a;
    glm::vec4 b;
    glm::vec2 threshold_along;
    glm::ivec4 color;
    glm::ivec4 alternativeColor;
    float length;
    float aRadius;
    float bRadius;
    bool isSelected;
    int32_t id;
};
struct Box
{
    glm::vec4 min;
    glm::vec4 max;
    glm::ivec4 color;
    glm::ivec4 alternativeColor;
    float edgeRadius;
    bool isSelected;
    int32_t id;
};
} // namespace AnnotationRecords

// Hosts hold no geometry renderer: their updates pass None.
%ignore DecoratorToolManager::InjectServices;
%ignore DecoratorToolManager::ToStored;
%include "foundation/decoratortoolmanager/DecoratorToolManager.h"

// Named after the header, as the lists of the other managers are: the getters then hand out
// the list object itself (ArrowList, BoxList), not a tuple copied from it.
%template(ArrowList) std::vector<AnnotationRecords::Arrow>;
%template(BoxList) std::vector<AnnotationRecords::Box>;
