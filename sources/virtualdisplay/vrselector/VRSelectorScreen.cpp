// The desktop start screen of the VR device selector: pointer forwarding, the screen's
// actions, the buttons' look by state, the drawing with the project caption and the
// catalogue picture.
#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureManager.h"
#include "capture/saveimage/SaveImage.h"
#include "configsettings/ConfigManager.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/BaseProject.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "studio/CardManager.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/Wristwatch.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "virtualdisplay/vrselector/VRSelectorDetail.h"
#include "virtualdisplay/vrselector/VRSelectorServices.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace
{
const glm::vec4 kDim(0.3f, 0.3f, 0.3f, 0.1f);
const glm::vec4 kFull(1.0f);
const glm::vec4 kMuted(0.8f, 0.2f, 0.2f, 0.5f);

void SetColor(GuiElement* element, const glm::vec4& color)
{
    if (element)
        element->GetRenderProxy().SetColor(color);
}

void SetIcon(GuiElement* element, const Qe::TexturePtr& icon)
{
    if (!element || !icon)
        return;
    const MaterialPtr& material = element->GetRenderProxy().GetMaterial();
    if (!material)
        return;
    if (material->m_textures.empty())
        material->m_textures.push_back(icon);
    else
        material->m_textures[0] = icon;
}

std::string Trimmed(const std::string& text)
{
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), space);
    auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    return first < last ? std::string(first, last) : std::string();
}

void SetBoundingBoxes(BaseProject* project, VoxelProject* attached, bool draw)
{
    if (project && project->GetROIManager())
        project->GetROIManager()->SetDrawBoundingBox(draw);
    if (attached && attached->GetROIManager())
        attached->GetROIManager()->SetDrawBoundingBox(draw);
}

// The catalogue pictures of one second are told apart by a counter.
std::string g_lastCatalogueStamp;
int32_t g_catalogueCounter = 0;
} // namespace

void VRSelector::OnEvent(const Qe::BasicEvents::OnMouseButtonEvent& event)
{
    if (event.button != 0)
        return;
    for (Button* widget : {m_vrEnable, m_vrOculus, m_vrVive, m_vrAnaglyph, m_catalogue, m_tutorial,
                           m_splitEye, m_fullscreen, m_mute})
    {
        if (!widget)
            continue;
        GuiButtonEvent button;
        button.pressed = event.action == 1;
        widget->OnGuiButton(button);
    }
}

void VRSelector::OnEvent(const Qe::BasicEvents::OnMouseMoveEvent& event)
{
    const glm::vec2 position = VRSelectorDetail::MapCursor(
        event.x, event.y, m_screenSizes.m_windowWidth, m_screenSizes.m_windowHeight);
    for (GuiElement* element :
         {static_cast<GuiElement*>(m_vrEnable), static_cast<GuiElement*>(m_vrOculus),
          static_cast<GuiElement*>(m_vrVive), static_cast<GuiElement*>(m_vrAnaglyph),
          static_cast<GuiElement*>(m_catalogue), static_cast<GuiElement*>(m_tutorial),
          static_cast<GuiElement*>(m_splitEye), m_splitHover,
          static_cast<GuiElement*>(m_fullscreen), m_fullscreenHover,
          static_cast<GuiElement*>(m_mute), m_micHover})
    {
        auto* listener = dynamic_cast<GuiCursorListener*>(element);
        if (!listener)
            continue;
        GuiCursorEvent cursor;
        cursor.x = position.x;
        cursor.y = position.y;
        listener->OnGuiCursor(cursor);
    }
}

void VRSelector::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    KeyFrameManager* keyFrames = m_core ? m_core->GetKeyFrameManager() : nullptr;
    const bool captureLock = keyFrames && keyFrames->GetIsCapturing() &&
                             ConfigManager::GetBoolVariable("useHighDataQuality");
    const std::string& action = event.action;
    auto setWatchType = [this]
    {
        if (Wristwatch* watch = m_core ? m_core->GetWristwatch() : nullptr; watch && m_vr)
            watch->SetControllerType(m_vr->GetDeviceType());
    };
    if (action == "vr_enable")
    {
        if (!captureLock)
            TrySetState(m_state == Off ? Selecting : Off);
    }
    else if (action == "vr_oculus")
    {
        if (!captureLock && m_state != Off && m_state != Oculus)
        {
            TrySetState(Oculus);
            setWatchType();
        }
    }
    else if (action == "vr_vive")
    {
        if (!captureLock && m_state != Off && m_state != Vive)
        {
            TrySetState(Vive);
            setWatchType();
        }
    }
    else if (action == "vr_anaglyph")
    {
        if (!captureLock && m_state != Off && m_state != Anaglyph)
        {
            ApplyDefaultAudioDevices();
            CreateAnaglyphVR();
        }
    }
    else if (action == "vr_tutorial")
    {
        if (m_state == Vive)
        {
            SetMessage("", false);
            while (m_menuStateMachine && !m_menuStateMachine->IsBaseState() &&
                   m_menuStateMachine->GetStateCount() > 1)
                m_menuStateMachine->PopState();
        }
        else
            SetMessage("No tutorial available", true);
    }
    else if (action == "catalogue")
    {
        if (m_state == Off || m_state == Selecting)
        {
            if (!IsCataloguePending())
            {
                StartCatalogueCapture();
                SetMessage("Saving image...", false);
                m_messageTimer = 2.0f;
            }
        }
        else
            SetMessage("Use VR camera tool", true);
    }
    else if (action == "split_eye")
    {
        if (m_vr)
            m_vr->SetMirrorBothEyes(event.checked);
        ConfigManager::SetBoolVariable("splitEyeDisplay", event.checked);
    }
    else if (action == "fullscreen")
        SetFullscreen(event.checked);
    else if (action == "mute_button")
    {
        if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
            client->SetIsMuted(event.checked);
        SetColor(m_mute, event.checked ? kMuted : kFull);
    }
    RefreshButtons();
}

bool VRSelector::IsCataloguePending() const
{
    if (!*m_capturePending || !m_catalogueReceiver)
        return false;
    // A receiver that another capture replaced before it got its picture is given up.
    CaptureManager* capture = m_core ? m_core->GetCaptureManager() : nullptr;
    return m_catalogueReceiver->IsDone() ||
           (capture && capture->GetCaptureReceiver() == m_catalogueReceiver);
}

void VRSelector::StartCatalogueCapture()
{
    CaptureManager* capture = m_core ? m_core->GetCaptureManager() : nullptr;
    if (!capture)
        return;
    std::string reason;
    const int32_t width = VRSelectorDetail::CatalogueWidth(
        ConfigManager::GetIntVariable("cameraHorizontalRes"), reason);
    if (!reason.empty())
        Print(LogLevel::Warning, "%s", reason.c_str());
    const glm::ivec2 size(width, width * 9 / 16);
    std::shared_ptr<bool> pending = m_capturePending;
    BaseProject* project = m_core->GetProject();
    if (project)
    {
        CardManager* cards = m_core->GetCardManager();
        if (!cards)
            return;
        const CardRecord card = cards->CreateCard();
        SetBoundingBoxes(project, m_core->GetAttachedProject(), false);
        VRSelectorServices* core = m_core;
        *pending = true;
        m_catalogueReceiver = std::make_shared<CallbackCaptureReciever>(
            size, false,
            [core, card, pending](Raster)
            {
                TaskManager::GetInstance().AddPriorityTask(TaskManager::Task(
                    [](TaskManager::Task::Completion&) {},
                    [core, card, pending]
                    {
                        *pending = false;
                        CaptureManager* manager = core->GetCaptureManager();
                        if (CardManager* saver = core->GetCardManager(); saver && manager)
                            saver->SaveCard(card, manager->GetLastRaster());
                        SetBoundingBoxes(core->GetProject(), core->GetAttachedProject(), true);
                    }));
            });
        capture->SetReciever(m_catalogueReceiver);
        return;
    }
    *pending = true;
    m_catalogueReceiver = std::make_shared<CallbackCaptureReciever>(
        size, false,
        [pending](Raster picture)
        {
            const std::string name = VRSelectorDetail::CatalogueFileName(
                Qe::FileSystem::GenDateTimeSecStr(), g_lastCatalogueStamp, g_catalogueCounter);
            WritePngFile(picture, name, Qe::Location::UserPictures);
            *pending = false;
        });
    capture->SetReciever(m_catalogueReceiver);
}

void VRSelector::RefreshButtons()
{
    const glm::vec4 accent = GUILoader::Instance().GetColorVariable("AccentBrightSolid");
    const glm::vec4 white = GUILoader::Instance().GetColorVariable("White");
    struct Look
    {
        bool devicesEnabled;
        glm::vec4 enable;
        const Qe::TexturePtr* icon;
        glm::vec4 oculus, vive, anaglyph;
    };
    const Look* look = nullptr;
    const Look looks[] = {
        {false, kFull, &m_iconOff, kDim, kDim, kDim},
        {true, accent, &m_iconNotSelected, kFull, kFull, kFull},
        {false, accent, &m_iconOn, accent, kDim, kDim},
        {false, accent, &m_iconOn, kDim, accent, kDim},
        {false, accent, &m_iconOn, kDim, kDim, accent},
    };
    if (m_state >= Off && m_state <= Anaglyph)
        look = &looks[m_state];
    if (look)
    {
        for (Button* device : {m_vrOculus, m_vrVive, m_vrAnaglyph})
            if (device)
                device->SetEnabled(look->devicesEnabled);
        SetColor(m_vrEnable, look->enable);
        SetIcon(m_vrEnable, *look->icon);
        SetColor(m_vrOculus, look->oculus);
        SetColor(m_vrVive, look->vive);
        SetColor(m_vrAnaglyph, look->anaglyph);
    }
    if (m_splitEye)
    {
        const bool headset = m_state == Oculus || m_state == Vive;
        m_splitEye->SetEnabled(headset);
        SetColor(m_splitEye, headset ? white : kDim);
        m_splitEye->SetChecked(headset && m_vr && m_vr->GetMirrorBothEyes());
    }
    if (m_prompt)
    {
        // Texts are UTF-8 throughout ("µm" among them).
        m_prompt->SetText(m_message, m_messageFont, false);
        m_prompt->SetColor(m_messageColor);
    }
}

void VRSelector::Draw()
{
    if (!m_root)
        return;
    const bool menuOpen = m_menuStateMachine && m_menuStateMachine->IsMenuOpen();
    if (m_isHidden || (menuOpen && m_state != Oculus && m_state != Vive))
    {
        m_root->SetEnabled(false);
        return;
    }
    m_root->SetEnabled(true);
    if (m_screenSizes.m_framebufferWidth <= 0 || m_screenSizes.m_framebufferHeight <= 0)
        return;
    OpenGL::Get().Enable(GL_FRAMEBUFFER_SRGB);
    glm::mat4 transform(1.0f);
    transform[0][0] =
        float(m_screenSizes.m_framebufferHeight) / float(m_screenSizes.m_framebufferWidth);
    m_root->Draw(transform, true);
    DrawCaption();
    TextEngine::Instance().Flush();
}

void VRSelector::DrawCaption()
{
    VoxelProject* project = BaseProject::ToVoxelProject(m_core ? m_core->GetProject() : nullptr);
    if (!project)
        return;
    std::string text = "<b>" + project->GetProjectName() + "</b>";
    if (const std::string citation = Trimmed(project->GetCitation()); !citation.empty())
        text += "\n" + citation;
    TextEngine& engine = TextEngine::Instance();
    const glm::ivec2 dpi = engine.GetDPI();
    if (dpi.x <= 0 || dpi.y <= 0)
        return;
    const double wp = double(m_screenSizes.m_framebufferWidth) * 72.0 / dpi.x;
    const double hp = double(m_screenSizes.m_framebufferHeight) * 72.0 / dpi.y;
    const int32_t style = engine.GetFontStyle(VRSelectorDetail::CaptionFontStyle(wp * hp));
    const glm::ivec2 measured = engine.MeasureText(text, style);
    const glm::vec2 position(float(0.05 * wp),
                             float(0.975 * hp - double(measured.y) * 72.0 / dpi.y));
    const glm::ivec4 color(255, 255, 255, VRSelectorDetail::CaptionAlpha(m_captionTime));
    engine.DrawText(text, color, style, position, 0, false);
}
