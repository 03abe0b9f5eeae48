#pragma once
// The services a scatter plot receives, held by the test: a real object scene and
// geometry renderer (filled without a GL context unless the test draws), what the plot
// publishes, and the shared frame and axes a test sets as another participant would.
#include "foundation/multivariatedata/visualization/VisualizationServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/ObjectScene.h"

#include <glm/glm.hpp>
#include <vector>

class LabelTextureFactory;

class PlotServices : public MVD::VisualizationServices
{
public:
    ObjectScene* GetObjectScene() const override { return &scene; }
    GeometryRenderer* GetGeometryRenderer() const override { return &renderer; }
    LabelTextureFactory* GetLabelTextureFactory() const override { return labels; }
    void PublishTransform(const glm::mat4& transform) override { transforms.push_back(transform); }
    void PublishAxisIndex(const glm::ivec4& axes) override { axisIndices.push_back(axes); }
    glm::mat4 GetSharedTransform() const override { return sharedTransform; }
    glm::ivec4 GetSharedAxisIndex() const override { return sharedAxes; }

    mutable ObjectScene scene;
    mutable GeometryRenderer renderer;
    LabelTextureFactory* labels = nullptr;
    std::vector<glm::mat4> transforms;
    std::vector<glm::ivec4> axisIndices;
    glm::mat4 sharedTransform{0.0f};
    glm::ivec4 sharedAxes{0};
};
