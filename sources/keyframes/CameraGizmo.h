#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>

class KeyFrameServices;
namespace Qe
{
class Texture;
}

// The camera gizmo of a key frame: the frustum of the bound project's projection, shrunk
// to a thin slab, drawn at the pose in the colour (near edges faint, far ends clear), with
// the label as a billboard beside it. Nothing without a bound project.
VE_API void DrawCameraGizmo(KeyFrameServices* core, const glm::vec3& position,
                            const glm::quat& rotation, const glm::ivec3& colour,
                            const std::string& label);
// The last preview picture beside the gizmo of the camera transform m.
VE_API void DrawPreviewThumbnail(KeyFrameServices* core, const glm::mat4& m,
                                 const std::shared_ptr<Qe::Texture>& texture);
// The corners of the cube [-1, 1]^3, x fastest, then y, then z.
VE_API glm::vec3 GizmoCubeCorner(int index);
