// sources/foundation/measuringtoolmanager: a project's distance and angle measurements,
// their label handles, their files and the scale bar. Hosts reach the live manager through
// the project (BaseProject::GetMeasuringToolManager), or make one of their own over a
// project's store for the file operations (the static Export/Import members). The
// services a project gives its manager stay inside.

%{
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
%}

// The records of the measurement store, as hosts read them.
namespace AnnotationRecords
{
struct Anchor
{
    glm::vec3 position;
    float segmentLength;
    float cumulativeLength;
};
struct AngleAnchor
{
    glm::vec3 position;
    glm::vec3 ref1;
    glm::vec3 ref2;
    float angle;
};
} // namespace AnnotationRecords

%template(AnchorVector) std::vector<AnnotationRecords::Anchor>;
%template(AnchorVectorVector) std::vector<std::vector<AnnotationRecords::Anchor>>;
%template(AngleAnchorVector) std::vector<AnnotationRecords::AngleAnchor>;
%template(PointDualTransformationVector)
    std::vector<std::shared_ptr<InteractivePointDualTransformation>>;

// Hosts hold no geometry renderer or label textures: their updates pass None.
%ignore MeasuringToolManager::InjectServices;
%ignore MeasuringToolManager::DrawDashedLine;
%include "foundation/measuringtoolmanager/MeasuringToolManager.h"
