#include "toolchain/tools/narratortool/NarratorToolLogic.h"

#include "audio/AudioScene.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "presentations/previews/Preview.h"
#include "projects/BaseProject.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/Podium.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/narratortool/NarratorToolMenuHandler.h"
#include "toolchain/tools/narratortool/NarratorToolServices.h"
#include "toolchain/tools/narratortool/detail/NarratorToolShared.h"
#include "toolchain/tools/toolshared/LevelMeter.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "virtualdisplay/Teleprompter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using namespace NarratorToolShared;
// The radial views of the virtual display.
constexpr int32_t k_primaryRadialView = 11;
constexpr int32_t k_secondaryRadialView = 10;
} // namespace

NarratorToolLogic::~NarratorToolLogic() = default;

NarratorToolServices* NarratorToolLogic::Services() const
{
    return ToolServicesOf<NarratorToolServices>(m_tool->GetHost());
}

NarrationPlayer* NarratorToolLogic::Player() const
{
    NarratorToolServices* services = Services();
    return services ? services->GetNarrationPlayer() : nullptr;
}

std::string NarratorToolLogic::TimeLabel(double elapsed, double total)
{
    // Times from a damaged file stay printable: negative or not a number is 0, and at most
    // 5999:59.
    const auto whole = [](double seconds)
    { return std::isfinite(seconds) && seconds > 0.0 ? int(std::min(seconds, 359999.0)) : 0; };
    const int e = whole(elapsed);
    const int t = whole(total);
    char text[96];
    std::snprintf(text, sizeof(text), "<c#aaaaaaff>%d:%02d</c> <b>/ %d:%02d</b>", e / 60, e % 60,
                  t / 60, t % 60);
    return text;
}

std::string NarratorToolLogic::RecordingName(const NarratorToolServices& services)
{
    if (Teleprompter* prompter = services.GetTeleprompter())
        if (prompter->IsVisible() && !prompter->GetScriptNames().empty())
            return prompter->GetScriptName();
    if (BaseProject* project = services.GetProject())
        return project->GetProjectName();
    return NarrationPlayer::GetTimeStampFilename();
}

void NarratorToolLogic::ReadParameters(const pugi::xml_node&)
{
    LoadIcons({{&m_playIcon, "playIcon.pvr"},
               {&m_pauseIcon, "pauseIcon.pvr"},
               {&m_captureIcon, "captureIcon.pvr"},
               {&m_stopIcon, "stopIcon.pvr"},
               {&m_nextIcon, "next_icon.pvr"},
               {&m_previousIcon, "previous_icon.pvr"}});
    if (auto* radial = m_tool->Find<RadialMenuComponent>())
    {
        SetSlideButtons(*radial, m_previousIcon, m_nextIcon,
                        [this](bool next) { StepSlide(next); });
    }
}

void NarratorToolLogic::Play()
{
    NarratorToolServices* services = Services();
    NarrationPlayer* player = Player();
    if (!player)
        return;
    if (player->GetState() == Paused)
    {
        player->ResumePlaying();
        return;
    }
    const std::string name = player->GetNameHighlightedInToolMenus();
    PresentationManager* presentations = services->GetPresentationManager();
    if (NarratorToolMenuHandler::IsPresentationSelected() && presentations)
        presentations->PlayPresentation(name, 0);
    else
        player->Play(name);
}

void NarratorToolLogic::Pause()
{
    if (NarrationPlayer* player = Player())
        player->PausePlaying();
}

void NarratorToolLogic::Record()
{
    NarratorToolServices* services = Services();
    NarrationPlayer* player = Player();
    if (!player)
        return;
    // A connected participant does not record: the session's leader does.
    if (MultiplayerClient* client = services->GetMultiplayerClient())
        if (client->GetState() == kClientConnected || client->GetState() == kClientPaused)
            return;
    player->RecordWithCountdown(RecordingName(*services));
}

void NarratorToolLogic::Stop()
{
    NarratorToolServices* services = Services();
    NarrationPlayer* player = Player();
    if (!player)
        return;
    const int state = player->GetState();
    if (state == Recording)
        player->StopRecording();
    else if (state == Playing || state == Paused)
    {
        player->StopPlaying();
        PresentationManager* presentations = services->GetPresentationManager();
        if (presentations && presentations->GetState() == kPresentationPlaying)
            presentations->StopPlaying(false);
    }
}

void NarratorToolLogic::FastForward()
{
    NarrationPlayer* player = Player();
    if (!player || m_tool->GetHost()->IsCapturingKeyFrames())
        return;
    player->SetNextTimeMultiplier(3.0f);
    player->SetFastForwardPressed(true);
}

void NarratorToolLogic::StepSlide(bool next)
{
    NarratorToolServices* services = Services();
    NarrationPlayer* player = Player();
    if (!services || (player && player->GetState() == Playing))
        return;
    if (Podium* podium = services->GetPodium())
        if (podium->GetMode() != 1)
            podium->SetMode(1);
    if (Preview* preview = services->GetPreview())
    {
        if (next)
            preview->Next();
        else
            preview->Previous();
    }
}

void NarratorToolLogic::DrawTimeLabel(const glm::vec3& tip, const glm::mat4& axes)
{
    ToolchainHost* host = m_tool->GetHost();
    NarratorToolServices* services = Services();
    NarrationPlayer* player = Player();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const int view = m_tool->IsPrimary() ? k_primaryRadialView : k_secondaryRadialView;
    if (!renderer || !player || !host->ShouldUseVirtualDisplay() || !host->IsViewVisible(view))
        return;
    PresentationManager* presentations = services->GetPresentationManager();
    double elapsed = player->GetElapsedSeconds();
    double total = player->GetPlayingNarrationDuration();
    if (presentations && presentations->GetState() == kPresentationPlaying)
    {
        elapsed = presentations->GetElapsedSeconds();
        total = presentations->GetCurrentPlayingPresentationDuration();
    }
    const std::string text = TimeLabel(elapsed, total);
    TextEngine& engine = TextEngine::Instance();
    const int32_t style = engine.GetFontStyle("Large");
    const glm::ivec2 size = engine.MeasureText(text, style);
    Qe::TexturePtr texture = host->GetLabelTexture(
        text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f), style, size);
    if (!texture)
        return;
    renderer->AddVertex(tip + 0.075f * glm::vec3(axes[1]) + 0.01f * glm::vec3(axes[2]), 0.00025f,
                        glm::ivec4(255));
    renderer->SetBillboardTexture(texture, size, size / 2);
    renderer->EmitBillboards();
}

void NarratorToolLogic::DrawOverlays(float seconds, int state)
{
    ToolchainHost* host = m_tool->GetHost();
    NarratorToolServices* services = Services();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!renderer || !controller || host->IsCapturingKeyFrames())
        return;
    const glm::vec3 tip = GetTip(controller);
    const glm::mat4 axes = host->GetVRWorldTransform().GetRotationMatrix() *
                           glm::mat4(glm::mat3(controller->GetOrientation()));
    MultiplayerClient* client = services->GetMultiplayerClient();
    if (!client || !client->GetIsMuted())
    {
        AudioScene* scene = services->GetAudioScene();
        LevelMeter::Draw(*renderer, tip, axes, scene ? scene->GetCaptureAmplitude() : 0,
                         glm::ivec4(200, 0, 0, 255), glm::ivec4(0, 200, 0, 255));
    }
    if (state == Playing || state == Paused)
        DrawTimeLabel(tip, axes);
    if (state == Recording)
    {
        m_recordBlinkTime += seconds;
        const int red = int(std::fabs(std::sin(m_recordBlinkTime)) * 255.0f);
        renderer->AddVertex(tip - 0.1f * glm::vec3(axes[0]) - 0.005f * glm::vec3(axes[2]), 0.01f,
                            glm::ivec4(red, 0, 0, 255));
        renderer->EmitPoints();
    }
}

void NarratorToolLogic::SetButtons(int state)
{
    auto* radial = m_tool->Find<RadialMenuComponent>();
    NarrationPlayer* player = Player();
    if (!radial || !player)
        return;
    const auto play = [&]
    { SetSelectButton(*radial, RadialUp, "Play", m_playIcon, [this] { Play(); }); };
    const auto clear = [&](RadialSlot slot) { SetSelectButton(*radial, slot, "", nullptr, {}); };
    const auto record = [&]
    { SetSelectButton(*radial, RadialDown, "Record", m_captureIcon, [this] { Record(); }); };
    const auto stop = [&]
    { SetSelectButton(*radial, RadialDown, "Stop", m_stopIcon, [this] { Stop(); }); };
    const auto slides = [&]
    {
        SetSlideButtons(*radial, m_previousIcon, m_nextIcon,
                        [this](bool next) { StepSlide(next); });
        radial->SetButtonCallback(RadialRight, RadialMenuBase::Hover, {});
    };
    play();
    record();
    switch (state)
    {
    case Idle:
        if (player->GetNameHighlightedInToolMenus().empty())
            clear(RadialUp);
        slides();
        break;
    case Recording:
        clear(RadialUp);
        stop();
        slides();
        break;
    case Playing:
        SetSelectButton(*radial, RadialUp, "Pause", m_pauseIcon, [this] { Pause(); });
        stop();
        radial->SetButtonIcon(RadialLeft, nullptr);
        radial->SetButtonCallback(RadialLeft, RadialMenuBase::Hover, {});
        radial->SetButtonLabel(RadialLeft, "");
        radial->SetButtonIcon(RadialRight, m_nextIcon);
        radial->SetButtonCallback(RadialRight, RadialMenuBase::Hover, [this] { FastForward(); });
        radial->SetButtonLabel(RadialRight, "Fast Forward");
        break;
    case Paused:
        stop();
        slides();
        break;
    case AwaitingSave:
        if (m_previousState != AwaitingSave)
            m_tool->GetHost()->SetRadialMenuRoot(radial->GetRoot(), m_tool->IsPrimary());
        break;
    default:
        VE_LOG_ERROR("Unhandled state in NarrationToolLogic::Update()");
        break;
    }
}

void NarratorToolLogic::Update(float seconds)
{
    NarratorToolServices* services = Services();
    NarrationPlayer* player = Player();
    if (!services || !player)
        return;
    const int state = player->GetState();
    DrawOverlays(seconds, state);
    if (m_tool->GetController())
    {
        NarrationPlayer::BoolPair hide = player->GetHidePrompt();
        bool& mine = m_tool->IsPrimary() ? hide.first : hide.second;
        if (mine)
            m_tool->GetHost()->SetViewVisible(
                m_tool->IsPrimary() ? k_primaryRadialView : k_secondaryRadialView, false);
        mine = false;
        player->SetHidePrompt(hide);
    }
    SetButtons(state);
    m_previousState = state;
}
