#pragma once
#include "common/VeApi.h"
#include <glm/glm.hpp>

class GeometryRenderer;
class LabelTextureFactory;
class ObjectScene;

namespace MVD
{
// What a scatter plot needs of the application, implemented where the object scene, the
// world-space renderer, the label textures and the shared session are known (the
// projects), so that the plot does not reach up to them. Null members are skipped.
class VE_API VisualizationServices
{
public:
    virtual ~VisualizationServices() = default;
    virtual ObjectScene* GetObjectScene() const = 0;
    virtual GeometryRenderer* GetGeometryRenderer() const = 0;
    virtual LabelTextureFactory* GetLabelTextureFactory() const = 0;
    // The plot's frame and axis choice as the other participants share them.
    virtual void PublishTransform(const glm::mat4& transform) = 0;
    virtual void PublishAxisIndex(const glm::ivec4& axes) = 0;
    // All zeros until someone published one.
    virtual glm::mat4 GetSharedTransform() const = 0;
    virtual glm::ivec4 GetSharedAxisIndex() const = 0;
};
} // namespace MVD
