#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>

class InteractivePointDualTransformation;
namespace Qe
{
class Texture;
}

// The measurement of the last analysed cast.
struct RayCasterMeasurement
{
    // Mean thickness along the layer's normal, project units.
    float averageThickness = 0.0f;
    // Of the solid voxels in the middle of the layer.
    double layerMeanGray = 0.0;
    double layerGraySum = 0.0;
    // Solid and pore voxels in the middle of the layer.
    double layerVoxelCount = 0.0;
    // Pore voxels / (solid + pore).
    float porosity = 0.0f;
    // Every voxel inside the layer or the frame's box, scaled to full resolution.
    double sampleGraySum = 0.0;
    // Width times depth of the frame, square metres for a known unit.
    float crossSectionArea = 0.0f;
};

// The measurement stored per site.
struct RayCasterSiteResult
{
    float averageThickness = 0.0f;
    float layerMeanGray = 0.0f;
    float porosity = 0.0f;
    double sampleGraySum = 0.0;
    float crossSectionArea = 0.0f;
    double layerVoxelCount = 0.0;
    double layerGraySum = 0.0;
    glm::mat4 frame{1.0f};
};

// One displayed site: its two labels (results and number), its frame in project space and
// its grab handle (empty when none was made).
struct RayCasterSite
{
    glm::ivec2 resultsLabelSize{0};
    std::shared_ptr<Qe::Texture> resultsLabel;
    glm::ivec2 numberLabelSize{0};
    std::shared_ptr<Qe::Texture> numberLabel;
    glm::mat4 frame{1.0f};
    std::shared_ptr<InteractivePointDualTransformation> marker;
    // The results text of the label.
    std::string text;
};
