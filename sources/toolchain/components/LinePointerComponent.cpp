#include "toolchain/components/LinePointerComponent.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"

void LinePointerComponent::DrawRay(Qe::VR::IControllerPtr controller, float length, float width,
                                   const glm::ivec3& rgb, bool share)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    if (!controller || !renderer)
        return;
    const Qe::VRWorldTransform& world = host->GetVRWorldTransform();
    const glm::vec3 p = world.TransformPoint(controller->GetTipPosition());
    const glm::mat4 r = world.GetRotationMatrix() * controller->GetPointerMatrix();
    const glm::vec3 d = -glm::vec3(r[2]);
    const glm::ivec4 colour(rgb, 255);
    renderer->AddVertex(p + 0.05f * d, width, colour);
    renderer->AddVertex(p + (length > 0.0f ? length : 1000.0f) * d, width, colour);
    if (share)
        if (UserGeometrySync* sync = host->GetUserGeometrySync())
            sync->SyncLines();
    renderer->EmitLines();
}
