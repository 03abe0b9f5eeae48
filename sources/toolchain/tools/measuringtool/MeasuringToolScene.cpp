#include "toolchain/tools/measuringtool/MeasuringToolScene.h"

#include "qeframework/qescene/SceneNode.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/DialToolScene.h"

#include <cstdio>

namespace
{
const glm::ivec4 kWhite(255, 255, 255, 255);
const glm::ivec4 kGreen(0, 255, 0, 255);
const glm::ivec4 kRed(255, 0, 0, 255);

std::string Value(const char* name, float value)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s: <c#a0a010ff>%1.2f</c>", name, double(value));
    return text;
}
} // namespace

MeasuringToolScene::~MeasuringToolScene() = default;

std::vector<MeasuringToolScene::Line> MeasuringToolScene::ScreenLines(bool hasProject) const
{
    if (!hasProject)
        return {{"Load Project", {10.0f, 30.0f}, kRed}};
    if (m_isAngleMode)
        return {{"Angle Mode", {10.0f, 20.0f}, kGreen},
                {Value("Angle", m_angle), {10.0f, 45.0f}, kWhite}};
    return {{"Distance Mode", {10.0f, 20.0f}, kGreen},
            {Value("Local", m_localLength), {10.0f, 45.0f}, kWhite},
            {Value("Total", m_totalLength), {10.0f, 65.0f}, kWhite}};
}

void MeasuringToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_screen.Init();
    m_isAngleMode = false;
}

void MeasuringToolScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_displayNode = TakeDisplayNode(m_model);
}

void MeasuringToolScene::Update(float)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    std::vector<Line> lines = ScreenLines(services && services->GetCurrentProject());
    if (!m_screen.IsReady())
        m_screen.Init();
    // The same lines give the same picture: the target keeps it.
    if (!m_screen.IsReady() || lines == m_shownLines)
        return;
    m_screen.Begin();
    for (const Line& line : lines)
        m_screen.DrawText(line.text, line.position, "Regular", line.color);
    m_screen.End();
    m_shownLines = std::move(lines);
}

void MeasuringToolScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    m_highlightPending = false;
    DrawController(m_model, m_tool->GetController(), queue, camera);
    DrawHighlightedSurfaces(camera);
    queue.Draw(camera);
    m_screen.DrawOnNode(m_displayNode, camera);
}
