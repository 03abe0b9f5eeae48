// sources/foundation/countingpointmanager: a project's counting points, the proofreading of
// a count and the counting files. Hosts reach the live managers through the project
// (BaseProject::GetCountingPointManager, GetCountProofreader), or make a manager of their
// own over a project's store for the file operations. The services a project gives its
// managers stay inside.

%{
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
%}

// The records of the counting store, as hosts read them.
namespace AnnotationRecords
{
struct ColorPoint
{
    glm::vec3 position;
    int color;
    int uniqueID;
};
struct ProofSession
{
    int regionsProofed, totalRegions, additions, deletions, currentRegion, stride,
        originalCount, finalCount;
    float predictedCount, proofreadTime, percentProofed, sampleMean, sampleStdDev,
        marginOfError;
    glm::vec3 regionSize, boxMin, boxMax;
    std::vector<int> visitedRegions;
    std::vector<glm::vec3> regionOrigins;
    std::map<int, float> regionTime;
    std::map<int, int> regionCount;
};
} // namespace AnnotationRecords

%template(ColorPointVector) std::vector<AnnotationRecords::ColorPoint>;
%template(IntIntMap) std::map<int, int>;
%template(IntFloatMap) std::map<int, float>;
%template(IntVec3Pair) std::pair<int, glm::vec3>;

// Hosts hold no geometry renderer: their updates pass None (the times and counts advance,
// nothing is drawn).
%ignore CountingPointManager::InjectServices;
%ignore CountProofreader::InjectServices;
%include "foundation/countingpointmanager/CountingPointManager.h"
%include "foundation/countingpointmanager/CountProofreader.h"
