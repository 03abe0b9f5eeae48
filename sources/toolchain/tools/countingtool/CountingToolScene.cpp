#include "toolchain/tools/countingtool/CountingToolScene.h"

#include "foundation/countingpointmanager/CountingPointManager.h"
#include "projects/voxelproject/VoxelProject.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/countingtool/CountingToolServices.h"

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
    ScreenToolScene::ReadParameters(element);
    m_colorIndex = 0;
    m_savedColorIndex = 0;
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
    ShowLines(ScreenLines(m_colorIndex, manager ? manager->GetCountMap() : std::map<int, int>()),
              [](TabletScreen& screen, const std::vector<std::string>& lines)
              {
                  for (size_t i = 0; i < lines.size(); ++i)
                      screen.DrawText(lines[i], glm::vec2(10.0f, 30.0f + 30.0f * float(i)),
                                      "Regular");
              });
}
