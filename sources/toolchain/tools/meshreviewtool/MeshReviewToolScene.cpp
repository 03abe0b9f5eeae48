#include "toolchain/tools/meshreviewtool/MeshReviewToolScene.h"

#include "toolchain/DefaultColors.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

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

void MeshReviewToolScene::RenderDisplay()
{
    ShowLines(ScreenLines(),
              [](TabletScreen& screen, const std::vector<std::string>& lines)
              {
                  screen.DrawText(lines[0], {10.0f, 20.0f}, "Small");
                  screen.DrawText(lines[1], {10.0f, 60.0f}, "Small");
              });
}

void MeshReviewToolScene::Update(float)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (services && services->GetCurrentProject())
        RenderDisplay();
}
