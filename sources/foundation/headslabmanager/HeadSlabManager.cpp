#include "foundation/headslabmanager/HeadSlabManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/headslabmanager/SlabProject.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qevr/VRWorldTransform.h"

#include <cmath>
#include <glm/glm.hpp>

bool HeadSlabManager::ComputePlanes(const glm::mat4& head, const glm::vec3& eye, float width,
                                    const ITransformation& placement,
                                    std::pair<glm::vec4, glm::vec4>& planes)
{
    const glm::vec3 forward = -glm::vec3(head[2]);
    const glm::vec3 nearPoint = eye + k_nearDistance * forward;
    const glm::vec3 farPoint = nearPoint + forward * width * placement.GetScale();

    const glm::mat4 toProject = placement.GetInverseTransform();
    const glm::vec3 q0 = glm::vec3(toProject * glm::vec4(nearPoint, 1.0f));
    const glm::vec3 q1 = glm::vec3(toProject * glm::vec4(farPoint, 1.0f));
    // A normal goes into the project's frame through the inverse rotation and then the
    // per-axis scale (the transpose of the placement's linear part, up to its uniform
    // scale, which the normalisation drops).
    const glm::vec3 d =
        glm::vec3(placement.GetInverseUnscaledTransform() * glm::vec4(forward, 0.0f)) *
        placement.GetCorrectionScale();
    const float length = glm::length(d);
    // A head matrix without a third column, or a placement that flattens an axis, has no
    // viewing direction in the project: keeping last frame's slab beats clipping with NaN.
    if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(q0.x + q0.y + q0.z) ||
        !std::isfinite(q1.x + q1.y + q1.z))
        return false;
    const glm::vec3 n = d / length;
    planes.first = glm::vec4(n, -glm::dot(n, q0));
    planes.second = glm::vec4(-n, glm::dot(n, q1));
    return true;
}

void HeadSlabManager::Update(const Qe::VRWorldTransform* world, SlabProject* project) const
{
    if (!m_enabled || !world || !project)
        return;
    const ITransformation* placement = project->GetTransformation();
    if (!placement)
        return;
    const float width = ConfigManager::GetFloatVariable(m_rightHand ? "slabWidthR" : "slabWidthL");
    std::pair<glm::vec4, glm::vec4> planes;
    if (ComputePlanes(world->GetMatrix(), world->GetAnchorWorldPosition(), width, *placement,
                      planes))
        project->SetSlab(planes.first, planes.second, true);
}
