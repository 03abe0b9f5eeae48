#include "toolchain/tools/meshreviewtool/MeshReviewToolScene.h"

#include "toolchain/DefaultColors.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/DialToolScene.h"

#include <cstdio>

MeshReviewToolScene::~MeshReviewToolScene() = default;

std::string MeshReviewToolScene::GetActionName(int index)
{
    static const char* const names[] = {"Count", "Delete", "Move", "Change"};
    return index >= 0 && index < 4 ? names[index] : "";
}

std::vector<std::string> MeshReviewToolScene::ScreenLines() const
{
    const std::string action = "Action: <c#a0a010ff>" + GetActionName(m_actionIndex) + "</c>";
    const int color = GetColorIndex();
    if (color == kEraser)
        return {action, "<c#aa2222ff>ERASER MODE</c>"};
    const std::string name = color >= 0 && size_t(color) < DefaultColorNames.size()
                                 ? DefaultColorNames[size_t(color)]
                                 : std::string();
    return {action, "Color: <c#a0a010ff>" + name + "</c>"};
}

void MeshReviewToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_screen.Init();
}

void MeshReviewToolScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_displayNode = TakeDisplayNode(m_model);
    m_pad.Find(m_model);
}

void MeshReviewToolScene::RenderDisplay()
{
    if (!m_screen.IsReady())
        m_screen.Init();
    std::vector<std::string> lines = ScreenLines();
    // The same lines give the same picture: the target keeps it.
    if (!m_screen.IsReady() || lines == m_shownLines)
        return;
    m_screen.Begin();
    m_screen.DrawText(lines[0], {10.0f, 20.0f}, "Small");
    m_screen.DrawText(lines[1], {10.0f, 60.0f}, "Small");
    m_screen.End();
    m_shownLines = std::move(lines);
}

void MeshReviewToolScene::Update(float)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (services && services->GetCurrentProject())
        RenderDisplay();
}

void MeshReviewToolScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    m_highlightPending = false;
    DefaultToolScene::Draw(queue, camera);
    m_screen.DrawOnNode(m_displayNode, camera);
}

void MeshReviewToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                                const Qe::VR::IControllerPtr& device)
{
    m_pad.Rest();
    DefaultToolScene::UpdateControllerModel(model, queue, device);
}
