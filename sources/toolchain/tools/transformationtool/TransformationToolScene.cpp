#include "toolchain/tools/transformationtool/TransformationToolScene.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/transformationtool/TransformationTool.h"
#include "toolchain/tools/transformationtool/TransformationToolServices.h"

void TransformationToolScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    DefaultToolScene::Draw(queue, camera);
    ToolchainHost* host = m_tool->GetHost();
    auto* services = ToolServicesOf<TransformationToolServices>(host);
    TransformationTool* logic = m_tool->Find<TransformationTool>();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller || !logic || !renderer || !services || !services->GetProject() ||
        host->IsCapturingKeyFrames() || logic->GetPointSetMode() == TransformationTool::NoPointSet)
        return;
    const glm::vec3 tip = GetTip(controller);
    const glm::ivec3 colour =
        TransformationTool::IsNextPointSecond() ? glm::ivec3(0, 0, 255) : glm::ivec3(255, 0, 0);
    renderer->AddVertex(tip, TransformationTool::kPointSize, colour);
    if (UserGeometrySync* sync = host->GetUserGeometrySync())
        sync->SyncSpheres();
    renderer->EmitSWCSpheres();
}
