#include "toolchain/tools/coordinatetool/CoordinateReaderScene.h"

#include "foundation/voxels/crosshair/Crosshair.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qescene/SceneNode.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/coordinatetool/CoordinateToolServices.h"
#include "toolchain/tools/toolshared/DialToolScene.h"
#include "toolchain/tools/toolshared/ToolParameters.h"

#include <cmath>
#include <cstdio>
#include <pugixml.hpp>

namespace
{
const glm::ivec4 kTipColor(255, 0, 0, 255);
constexpr float kTipSize = 0.0025f;

std::string TwoDecimals(float value)
{
    char text[48];
    // A value that rounds to zero shows without a sign.
    if (std::isfinite(value) && std::fabs(value) < 0.005f)
        value = 0.0f;
    std::snprintf(text, sizeof text, "%.2f", double(value));
    return text;
}
} // namespace

CoordinateReaderScene::~CoordinateReaderScene() = default;

std::string CoordinateReaderScene::SystemLine(const std::string& system, const std::string& unit)
{
    return "CoordSys: <c#a0a010ff>" + system + " / " + unit + "</c>";
}

std::string CoordinateReaderScene::ValueLines(const glm::vec3& p)
{
    return "<c#a0a010ff>" + TwoDecimals(p.x) + "</c><n><c#a0a010ff>" + TwoDecimals(p.y) +
           "</c><n><c#a0a010ff>" + TwoDecimals(p.z) + "</c>";
}

void CoordinateReaderScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    if (!element.child("handlePrimary"))
        WarnToolParameter(m_tool, "CoordinateReaderScene", "handlePrimary");
    m_screen.Init();
    m_coordinateSystem = "World";
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    m_unit = "m";
#pragma GCC diagnostic pop
}

void CoordinateReaderScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_displayNode = TakeDisplayNode(m_model);
}

glm::vec3 CoordinateReaderScene::GetReadout(const Qe::VR::IControllerPtr& controller)
{
    const glm::vec3 tip = GetTip(controller);
    if (m_coordinateSystem == "World")
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        m_unit = "m";
#pragma GCC diagnostic pop
        return tip;
    }
    m_unit = m_projectUnit;
    auto* services = ToolServicesOf<CoordinateToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    return transformation ? transformation->WorldToLocal(tip) : tip;
}

void CoordinateReaderScene::Update(float)
{
    auto* services = ToolServicesOf<CoordinateToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    if (!project)
        return;
    m_projectUnit = project->GetProjectUnit();
    m_position = GetReadout(m_tool->GetController());
    RenderScreen();
    DrawTipMarker();
}

void CoordinateReaderScene::RenderScreen()
{
    if (!m_screen.IsReady())
        m_screen.Init();
    std::string system = SystemLine(m_coordinateSystem, m_unit);
    std::string values = ValueLines(m_position);
    // The same texts give the same picture: the target keeps it.
    if (m_screen.IsReady() && system == m_shownSystem && values == m_shownValues)
        return;
    m_screen.Begin();
    m_screen.DrawText(system, glm::vec2(10.0f, 20.0f), "Small");
    // The values are plain digits, so the text needs no conversion from another encoding.
    m_screen.DrawText(values, glm::vec2(10.0f, 40.0f), "Small");
    m_screen.End();
    m_shownSystem = std::move(system);
    m_shownValues = std::move(values);
}

void CoordinateReaderScene::DrawTipMarker()
{
    ToolchainHost* host = m_tool->GetHost();
    if (host->IsCapturingKeyFrames())
        return;
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    if (!renderer || !m_tool->GetController())
        return;
    renderer->AddVertex(GetTip(m_tool->GetController()), kTipSize, kTipColor);
    if (UserGeometrySync* sync = host->GetUserGeometrySync())
        sync->SyncPoints();
    renderer->EmitPoints();
}

void CoordinateReaderScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    m_highlightPending = false;
    DrawController(m_model, m_tool->GetController(), queue, camera);
    DrawHighlightedSurfaces(camera);
    DrawTipMarker();
    queue.Draw(camera);
    m_screen.DrawOnNode(m_displayNode, camera);
}

bool CoordinateReaderScene::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                            int32_t button)
{
    if (button == Qe::VR::IController::Touchpad)
    {
        m_coordinateSystem = m_coordinateSystem == "World" ? "Object" : "World";
        return true;
    }
    if (button != Qe::VR::IController::Trigger)
        return false;
    auto* services = ToolServicesOf<CoordinateToolServices>(m_tool->GetHost());
    BaseProject* bound = services ? services->GetProject() : nullptr;
    VoxelProject* voxels = bound ? bound->ToVoxelProject() : nullptr;
    if (!voxels || !voxels->GetCrosshair())
        return false;
    // The tip in the bound project's own frame, whichever project is current.
    ITransformation* transformation = voxels->GetTransformation();
    if (!transformation)
        return false;
    const Qe::VR::IControllerPtr& controller = device ? device : m_tool->GetController();
    voxels->GetCrosshair()->SetPosition(transformation->WorldToLocal(GetTip(controller)));
    return false;
}
