#include "toolchain/tools/countingtool/CountingToolScene.h"

#include "foundation/countingpointmanager/CountingPointManager.h"
#include "projects/voxelproject/VoxelProject.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/countingtool/CountingToolServices.h"
#include "toolchain/tools/toolshared/DialToolScene.h"

#include <cstdio>

CountingToolScene::~CountingToolScene() = default;

int CountingToolScene::SetColor(int index)
{
    m_savedColorIndex = m_colorIndex;
    m_colorIndex = index;
    return m_savedColorIndex;
}

std::vector<std::string> CountingToolScene::ScreenLines(int colorIndex,
                                                        const std::map<int, int>& counts)
{
    if (colorIndex == kEraser)
        return {"<c#aa2222ff>ERASER MODE</c>"};
    const auto found = counts.find(colorIndex);
    char count[64];
    std::snprintf(count, sizeof count, "<c#a0a010ff>Count:</c> %d",
                  found == counts.end() ? 0 : found->second);
    return {std::string("<c#a0a010ff>Color:</c> ") +
                CountingPointManager::GetColorNameByID(colorIndex),
            count};
}

void CountingToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_screen.Init();
    m_colorIndex = 0;
    m_savedColorIndex = 0;
}

void CountingToolScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_pad.Find(m_model);
    m_displayNode = TakeDisplayNode(m_model);
}

void CountingToolScene::Update(float)
{
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    if (services && services->GetCurrentProject())
        RenderScreen();
}

void CountingToolScene::RenderScreen()
{
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    CountingPointManager* manager = project ? project->GetCountingPointManager() : nullptr;
    std::vector<std::string> lines =
        ScreenLines(m_colorIndex, manager ? manager->GetCountMap() : std::map<int, int>());
    if (!m_screen.IsReady())
        m_screen.Init();
    // The same texts give the same picture: the target keeps it.
    if (!m_screen.IsReady() || lines == m_shownLines)
        return;
    m_screen.Begin();
    for (size_t i = 0; i < lines.size(); ++i)
        m_screen.DrawText(lines[i], glm::vec2(10.0f, 30.0f + 30.0f * float(i)), "Regular");
    m_screen.End();
    m_shownLines = std::move(lines);
}

void CountingToolScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    m_highlightPending = false;
    DefaultToolScene::Draw(queue, camera);
    m_screen.DrawOnNode(m_displayNode, camera);
}

void CountingToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                              const Qe::VR::IControllerPtr& device)
{
    // The arrow and the pad stay at rest on this tool's controller.
    m_pad.Rest();
    DefaultToolScene::UpdateControllerModel(model, queue, device);
}
