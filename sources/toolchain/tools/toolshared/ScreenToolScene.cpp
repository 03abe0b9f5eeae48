#include "toolchain/tools/toolshared/ScreenToolScene.h"

#include "toolchain/Tool.h"

void ScreenToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_screen.Init();
}

void ScreenToolScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_pad.Find(m_model);
    m_displayNode = TakeDisplayNode(m_model);
}

void ScreenToolScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    DefaultToolScene::Draw(queue, camera);
    m_screen.DrawOnNode(m_displayNode, camera);
}

void ScreenToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                            const Qe::VR::IControllerPtr& device)
{
    m_pad.Rest();
    DefaultToolScene::UpdateControllerModel(model, queue, device);
}

void ScreenToolScene::ShowLines(std::vector<std::string> lines, const DrawLines& draw)
{
    if (!m_screen.IsReady())
        m_screen.Init();
    if (!m_screen.IsReady() || lines == m_shownLines)
        return;
    m_screen.Begin();
    draw(m_screen, lines);
    m_screen.End();
    m_shownLines = std::move(lines);
}
