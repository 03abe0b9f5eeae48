#include "toolchain/tools/keyframetool/KeyFrameToolScene.h"

#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/keyframetool/KeyFrameToolLogic.h"
#include "toolchain/tools/keyframetool/KeyFrameToolMenuHandler.h"
#include "toolchain/tools/keyframetool/KeyFrameToolServices.h"

#include <cstdio>

namespace
{
KeyFrameManager* Keys(const Tool& tool)
{
    auto* services = ToolServicesOf<KeyFrameToolServices>(tool.GetHost());
    return services ? services->GetToolKeyFrames() : nullptr;
}
} // namespace

KeyFrameToolScene::~KeyFrameToolScene() = default;

int32_t KeyFrameToolScene::StepDelta(int32_t previous, int32_t current)
{
    if (current == previous)
        return 0;
    // Clockwise turns count the steps down; the wrap between the last step and the first is
    // one step as well.
    if (previous == kSteps - 1 && current == 0)
        return -kStepMilliseconds;
    if (previous == 0 && current == kSteps - 1)
        return kStepMilliseconds;
    return current < previous ? kStepMilliseconds : -kStepMilliseconds;
}

void KeyFrameToolScene::ReadParameters(const pugi::xml_node& element)
{
    DialToolScene::ReadParameters(element);
    m_dial.SetStepCount(kSteps);
    m_dial.SetWrap(true);
    m_dial.SetInertia(false);
    m_dial.SetVelocity(0.0f);
    // A dial step does not also move the user.
    m_dial.SetStepCallback(
        [this]
        {
            if (SwipeControl* swipe = m_tool->GetSwipeControl())
                swipe->CancelMovement();
        });
    m_lastStep = m_dial.GetStepIndex();
    m_screen.Init();
}

void KeyFrameToolScene::LoadControllerModels(bool primary)
{
    DialToolScene::LoadControllerModels(primary);
}

std::string KeyFrameToolScene::GetFrameLabel() const
{
    KeyFrameManager* keys = Keys(*m_tool);
    if (!keys)
        return "None";
    const KeyFrameSpan span = keys->GetKeyFrameTime(KeyFrameToolLogic::kWorldStateTrack);
    const std::shared_ptr<ITrack> track =
        keys->GetKeyFrameTrack(KeyFrameToolLogic::kWorldStateTrack);
    if (!track || (span.time == -1 && span.hold == -1))
        return "None";
    int n = 1;
    for (const auto& [time, hold] : track->GetKeyFrames())
    {
        if (time == span.time)
            return " #" + std::to_string(n) + " ";
        ++n;
    }
    return "None";
}

std::string KeyFrameToolScene::ScreenText() const
{
    KeyFrameManager* keys = Keys(*m_tool);
    const double seconds = keys ? double(keys->GetTime()) * 0.001 : 0.0;
    char text[256];
    std::snprintf(text, sizeof text,
                  "<b><c#60c060ff>Time (s):  </c></b>%.1f\n<b><c#6060c0ff>Frame:  </c></b>%s",
                  seconds, GetFrameLabel().c_str());
    return text;
}

void KeyFrameToolScene::Update(float seconds)
{
    m_dial.Update(m_tool->GetController(), seconds);
    const int32_t current = m_dial.GetStepIndex();
    const int32_t delta = StepDelta(m_lastStep, current);
    m_lastStep = current;
    KeyFrameManager* keys = Keys(*m_tool);
    if (keys)
    {
        const int32_t time = keys->GetTime() + delta;
        auto* logic = m_tool->Find<KeyFrameToolLogic>();
        if (logic && logic->GetMoveKeyFrame())
            keys->SetTimeAndMoveKeyFrame(KeyFrameToolLogic::kWorldStateTrack, time);
        else if (delta != 0)
            keys->SetTime(time, true);
        if (delta != 0)
            if (auto* menu = m_tool->Find<KeyFrameToolMenuHandler>())
                menu->Refresh();
    }
    if (!m_screen.IsReady())
        m_screen.Init();
    std::string text = ScreenText();
    // The same text gives the same picture: the target keeps it.
    if (!m_screen.IsReady() || text == m_shownText)
        return;
    m_screen.Begin();
    m_screen.DrawText(text, {10.0f, 30.0f}, "Regular", glm::ivec4(255));
    m_screen.End();
    m_shownText = std::move(text);
}

void KeyFrameToolScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    m_highlightPending = false;
    DrawController(m_model, m_tool->GetController(), queue, camera);
    DrawHighlightedSurfaces(camera);
    queue.Draw(camera);
    m_screen.DrawOnNode(m_displayNode, camera);
}
