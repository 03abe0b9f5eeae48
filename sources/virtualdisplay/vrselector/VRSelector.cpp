#include "virtualdisplay/vrselector/VRSelector.h"

#include "audio/AudioDeviceSelector.h"
#include "audio/AudioScene.h"
#include "aws/S3Handler.h"
#include "cloudxr/CloudXRConcierge.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "platform/DesktopWindows.h"
#include "presentations/PresentationManager.h"
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/desktopvr/AnaglyphVR.h"
#include "qeframework/qevr/desktopvr/NullVR.h"
#include "qeframework/qevr/oculusvr/OculusVR.h"
#include "qeframework/qevr/vivevr/ViveVR.h"
#include "studio/CardManager.h"
#include "studio/CardRecord.h"
#include "studio/DroneCamera.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/Wristwatch.h"
#include "virtualdisplay/vrselector/VRSelectorDetail.h"
#include "virtualdisplay/vrselector/VRSelectorServices.h"
#include "vrroom/RoomManager.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr glm::ivec4 kWhite{255, 255, 255, 255};
constexpr glm::ivec4 kRed{255, 20, 20, 255};

template <typename T> T* FindElement(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

void SetFoveated(BaseProject* project, bool on)
{
    if (VoxelProject* voxels = BaseProject::ToVoxelProject(project))
        voxels->SetFoveated(on);
}

Platform::DesktopWindowHandle WindowOf(VRSelectorServices* core)
{
    return core ? Platform::DesktopWindowHandle(core->GetHWND()) : 0;
}
} // namespace

VRSelector::VRSelector(VRSelectorServices* core, AnaglyphServices* anaglyph)
    : m_core(core), m_anaglyphServices(anaglyph)
{
}

VRSelector::~VRSelector()
{
    if (m_root)
        m_root->UnregisterInput();
    m_root.reset();
    m_toolchain.reset();
    m_vr.reset();
}

void VRSelector::Init(Qe::EventManager* eventManager, MenuStateMachine* menuStateMachine,
                      const std::shared_ptr<Toolchain>& toolchain)
{
    m_toolchain = toolchain;
    m_eventManager = eventManager;
    m_menuStateMachine = menuStateMachine;
    CreateNullVR();

    m_root.reset(GUILoader::Instance().LoadDOC("VRSelector.xml"));
    m_prompt = FindElement<Label>(m_root.get(), "Promt");
    m_vrEnable = FindElement<Button>(m_root.get(), "vr_enable");
    m_vrOculus = FindElement<Button>(m_root.get(), "vr_oculus");
    m_vrVive = FindElement<Button>(m_root.get(), "vr_vive");
    m_vrAnaglyph = FindElement<Button>(m_root.get(), "vr_anaglyph");
    m_catalogue = FindElement<Button>(m_root.get(), "catalogue");
    m_tutorial = FindElement<Button>(m_root.get(), "vr_tutorial");
    m_splitEye = FindElement<Button>(m_root.get(), "split_eye");
    m_splitHover = m_root ? m_root->FindChild("split_hover") : nullptr;
    m_fullscreen = FindElement<Button>(m_root.get(), "fullscreen");
    m_fullscreenHover = m_root ? m_root->FindChild("fullscreen_hover") : nullptr;
    m_mute = FindElement<Button>(m_root.get(), "muteButton2D");
    m_micHover = m_root ? m_root->FindChild("mic_hover") : nullptr;

    m_messageFont = TextEngine::Instance().GetFontStyle("VRPromt");
    m_messageColor = kWhite;
    m_message.clear();
    // The widgets keep the manager to raise their actions, but take the pointer only from
    // this selector's forwarding.
    if (m_root)
    {
        m_root->RegisterInput(eventManager, 1);
        m_root->UnregisterInput();
    }
    m_state = Off;
    TextureManager& textures = TextureManager::Instance();
    m_iconOff = textures.GetTexture("vr_icon_off.pvr", false);
    m_iconOn = textures.GetTexture("vr_icon_on.pvr", false);
    m_iconNotSelected = textures.GetTexture("vr_icon_notselected.pvr", false);
    RefreshButtons();
}

void VRSelector::SetMessage(const std::string& text, bool red)
{
    m_message = text;
    m_messageColor = red ? kRed : kWhite;
}

void VRSelector::CloseMenu()
{
    // Closing (not popping) keeps the base state of the menu stack in place.
    if (m_menuStateMachine && m_menuStateMachine->IsMenuOpen())
        m_menuStateMachine->SetIsMenuOpen(false, true);
}

bool VRSelector::TrySetState(int32_t state)
{
    return TrySetState(state, nullptr, 0);
}

bool VRSelector::TrySetState(int32_t state, char* errorText, size_t capacity)
{
    ApplyDefaultAudioDevices();
    BaseProject* project = m_core ? m_core->GetProject() : nullptr;
    switch (state)
    {
    case Off:
        SetMessage("", false);
        m_state = Off;
        if (DroneCamera* drone = m_core ? m_core->GetDroneCamera() : nullptr)
            drone->SetDroneEnabled(false);
        CreateNullVR();
        SetFoveated(project, false);
        break;
    case Selecting:
        SetMessage("Select VR device:", false);
        if (m_state == Oculus || m_state == Vive)
            CreateNullVR();
        m_state = Selecting;
        break;
    case Oculus:
        if (CreateOculusVR())
            ActivateHeadset(Oculus);
        else
        {
            m_state = Selecting;
            SetMessage("No oculus detected", true);
            CreateNullVR();
        }
        break;
    case Vive:
    {
        m_vr.reset();
        auto vive = std::make_shared<Qe::VR::ViveVR>();
        CloseMenu();
        bool started = false;
        if (errorText && capacity > 0)
        {
            std::string reason;
            started = vive->Init(0, 0, reason);
            const size_t length = std::min(reason.size(), capacity - 1);
            std::memcpy(errorText, reason.data(), length);
            errorText[length] = '\0';
        }
        else
            started = vive->Init(0, 0);
        m_vr = vive;
        if (started && m_vr->IsHeadsetPresent())
        {
            m_headsetIdleTime = 0.0f;
            ActivateHeadset(Vive);
        }
        else
        {
            m_state = Selecting;
            SetMessage("No HMD detected", true);
            CreateNullVR();
        }
        break;
    }
    case Anaglyph:
        CreateAnaglyphVR();
        break;
    default:
        break;
    }
    RefreshButtons();
    return m_state == state;
}

void VRSelector::CreateNullVR()
{
    if (m_menuStateMachine)
        m_menuStateMachine->SetIsMenuOpen(false, true);
    m_vr.reset();
    m_vr = std::make_shared<Qe::VR::NullVR>();
    m_vr->Init(0, 0);
    if (KeyFrameManager* keyFrames = m_core ? m_core->GetKeyFrameManager() : nullptr)
        keyFrames->ResetCameraTransformation();
}

void VRSelector::CreateAnaglyphVR()
{
    if (m_menuStateMachine)
        m_menuStateMachine->SetIsMenuOpen(false, true);
    m_vr.reset();
    m_vr = std::make_shared<Qe::VR::AnaglyphVR>(m_anaglyphServices);
    m_vr->Init(0, 0);
    m_state = Anaglyph;
    if (KeyFrameManager* keyFrames = m_core ? m_core->GetKeyFrameManager() : nullptr)
        keyFrames->ResetCameraTransformation();
}

bool VRSelector::CreateOculusVR()
{
    m_vr.reset();
    m_vr = std::make_shared<Qe::VR::OculusVR>();
    CloseMenu();
    return m_vr->Init(m_screenSizes.m_windowWidth, m_screenSizes.m_windowHeight) &&
           m_vr->IsHeadsetPresent();
}

void VRSelector::ActivateHeadset(int32_t state)
{
    if (m_core)
        m_core->ResetProjectSelection();
    KeyFrameManager* keyFrames = m_core ? m_core->GetKeyFrameManager() : nullptr;
    if (keyFrames)
        keyFrames->SetPlayIntroSequence(false);
    m_state = state;
    SetMessage("", false);
    m_vr->SetMirrorBothEyes(ConfigManager::GetBoolVariable("splitEyeDisplay"));
    m_vr->CreateRenderTargets();
    if (m_toolchain)
        m_toolchain->MarkScenesPending();
    BaseProject* project = m_core ? m_core->GetProject() : nullptr;
    if (!project)
        ShowVoiceCommandPicture(state);
    ConfigManager::ResetVariable("voxelDistortionCoeff");
    SetFoveated(project, true);
    if (m_core)
        SetFoveated(m_core->GetAttachedProject(), true);
    // The wrist's offsets depend on the controllers the runtime reports.
    if (Wristwatch* watch = m_core ? m_core->GetWristwatch() : nullptr)
        watch->SetControllerType(m_vr->GetDeviceType());
    if (Qe::EventManager* events = m_core ? m_core->GetEventManager() : nullptr)
    {
        Qe::BasicEvents::GUIAction refresh;
        refresh.action = "button_octreeTab";
        refresh.argument = "refresh";
        events->Dispatch(refresh, Qe::AllChannels);
    }
}

void VRSelector::ShowVoiceCommandPicture(int32_t state)
{
    const std::string name =
        state == Oculus ? "VoiceCommandTVOculus.png" : "VoiceCommandTVSteam.png";
    try
    {
        Qe::FileSystem::Copy(name, Qe::Location::Resources, name, Qe::Location::Temp);
    }
    catch (const std::exception& e)
    {
        VE_LOG_WARNING("The TV picture %s cannot be copied: %s", name.c_str(), e.what());
        return;
    }
    const std::string path = Qe::FileSystem::GetAbsolutePath(name, Qe::Location::Temp).string();
    Ve::Result<Raster> picture = VRSelectorDetail::ReadTelevisionPicture(path);
    if (!picture)
    {
        VE_LOG_WARNING("The TV keeps its picture: %s", picture.Reason().c_str());
        return;
    }
    const Raster padded = VRSelectorDetail::PadToTelevisionAspect(*picture);
    if (RoomManager* room = m_core ? m_core->GetRoom() : nullptr; room && padded.Valid())
        room->DisplayRaster(padded, true);
}

void VRSelector::ApplyDefaultAudioDevices()
{
    AudioScene* scene = m_core ? m_core->GetAudioScene() : nullptr;
    AudioDeviceSelector* devices = scene ? scene->GetDeviceSelector() : nullptr;
    if (!devices)
        return;
    const std::string input = ConfigManager::GetStringVariable("defaultAudioInput");
    const std::vector<std::string> inputs = devices->GetAvailableInputDeviceNames();
    if (std::find(inputs.begin(), inputs.end(), input) != inputs.end() &&
        input != devices->GetCurrentInputDeviceName())
        devices->SetInputDevice(input);
    const std::string output = ConfigManager::GetStringVariable("defaultAudioOutput");
    const std::vector<std::string> outputs = devices->GetAvailableOutputDeviceNames();
    if (std::find(outputs.begin(), outputs.end(), output) != outputs.end() &&
        output != devices->GetCurrentOutputDeviceName())
        devices->SetOutputDevice(output);
}

void VRSelector::Update(const Qe::ScreenBufferSizes& sizes, const glm::vec2& pointScale, float dt)
{
    KeyFrameManager* keyFrames = m_core ? m_core->GetKeyFrameManager() : nullptr;
    if (keyFrames && keyFrames->GetPlayIntroSequence())
        m_captionTime = 0.0f;
    else
        m_captionTime += dt;

    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    if (m_mute)
    {
        const bool muted = client && client->GetIsMuted();
        m_mute->SetChecked(muted);
        m_mute->GetRenderProxy().SetColor(muted ? glm::vec4(0.8f, 0.2f, 0.2f, 0.5f)
                                                : glm::vec4(1.0f));
    }

    m_screenSizes = sizes;
    if (m_root && sizes.m_framebufferHeight > 0)
    {
        GuiViewport viewport;
        viewport.halfHeight = 1.0f;
        viewport.aspect = float(sizes.m_framebufferWidth) / float(sizes.m_framebufferHeight);
        viewport.widthPixels = sizes.m_framebufferWidth;
        viewport.heightPixels = sizes.m_framebufferHeight;
        viewport.pointScaleX = pointScale.x;
        viewport.pointScaleY = pointScale.y;
        m_root->Layout(viewport, dt, true);
    }

    if (m_messageTimer > 0.0f && m_messageTimer - dt <= 0.0f)
    {
        m_message.clear();
        if (m_prompt)
            m_prompt->SetText(m_message, m_messageFont, false);
        RefreshButtons();
    }

    if ((m_autoBindSteamVR || m_autoBindSteamVRLocal) && m_state != Vive)
    {
        m_autoBindTimer += dt;
        const float period = m_autoBindSteamVRLocal ? kAutoBindLocalPeriod : kAutoBindPeriod;
        if (m_autoBindTimer >= period)
        {
            // A failed attempt leaves the desktop as it was (back end, camera, state, menu):
            // only the failure text goes on to the dashboard.
            char errorText[kErrorTextCapacity] = {};
            auto vive = std::make_shared<Qe::VR::ViveVR>();
            std::string reason;
            const bool started = vive->Init(0, 0, reason) && vive->IsHeadsetPresent();
            const size_t length = std::min(reason.size(), kErrorTextCapacity - 1);
            std::memcpy(errorText, reason.data(), length);
            if (started)
            {
                ApplyDefaultAudioDevices();
                m_vr.reset();
                CloseMenu();
                m_vr = std::move(vive);
                m_headsetIdleTime = 0.0f;
                ActivateHeadset(Vive);
                RefreshButtons();
            }
            vive.reset();
            m_autoBindTimer = 0.0f;
            if (m_autoBindSteamVRLocal)
            {
                TaskManager::GetInstance().AddMainThreadTask(
                    [this]
                    {
                        if (KeyFrameManager* frames =
                                m_core ? m_core->GetKeyFrameManager() : nullptr)
                            frames->ResetCameraTransformation();
                        if (!m_fullscreenApplied)
                        {
                            SetFullscreen(true);
                            m_fullscreenApplied = true;
                        }
                    });
            }
            if (CloudXRConcierge* concierge = m_core ? m_core->GetCloudXRConcierge() : nullptr)
                concierge->SetErrorMessage(errorText);
        }
    }

    UpdateReports(dt);

    if (m_fullscreen)
        m_fullscreen->SetChecked(GetFullscreen());
    m_messageTimer -= dt;
    if (m_vrOffTimer > 0.0f)
    {
        m_vrOffTimer -= dt;
        if (m_vrOffTimer <= 0.0f)
        {
            m_vrOffTimer = 0.0f;
            TrySetState(Off);
        }
    }
}

void VRSelector::UpdateReports(float dt)
{
    CloudXRConcierge* concierge = m_core ? m_core->GetCloudXRConcierge() : nullptr;
    PresentationManager* presentations = m_core ? m_core->GetPresentationManager() : nullptr;
    BaseProject* project = m_core ? m_core->GetProject() : nullptr;
    auto reportPresentation = [&](const std::string& id)
    {
        if (!concierge || !presentations)
            return;
        concierge->ReportPresentationStatus(id, concierge->GetLastPresentationStatus(),
                                            presentations->GetCurrentPresentation().header.title,
                                            presentations->GetElapsedSeconds(),
                                            presentations->GetCurrentPlayingPresentationDuration(),
                                            project ? project->GetProjectName() : std::string());
    };
    if (m_autoBindSteamVR)
    {
        m_statusTimer += dt;
        m_presentationReportTimer += dt;
        if (m_statusTimer >= kServerStatusPeriod)
        {
            if (!m_vrMonitorKilled)
            {
                m_vrMonitorKilled = true;
                // The headset runtime's monitor window of other systems has no counterpart
                // here: the stop is only logged and reported.
                const char* text = "task kill vrmonitor.exe";
                Print(LogLevel::Info, "%s", text);
                if (concierge)
                {
                    concierge->SetErrorMessage(text);
                    concierge->ReportServerMacAddress();
                }
            }
            else if (concierge)
                concierge->ReportServerStatus(m_headsetIdleTime >= kStaleIdleTime ? 3
                                              : m_state == Vive                   ? 2
                                                                                  : 1);
            m_statusTimer = 0.0f;
        }
        if (m_presentationReportTimer >= kPresentationReportPeriod)
        {
            S3Handler* storage = m_core ? m_core->GetS3Handler() : nullptr;
            reportPresentation(storage ? storage->GetUserStorageID() : std::string());
            m_presentationReportTimer = 0.0f;
        }
        if (m_state == Vive && m_vr)
        {
            if (!m_vr->IsHmdModeFlagSet())
            {
                if (m_vr->WasHmdModeFlagSet())
                {
                    m_headsetIdleTime = 0.0f;
                    if (concierge)
                        concierge->SetKey("");
                }
                m_headsetIdleTime += dt;
            }
        }
        else
            m_headsetIdleTime += dt;
    }
    else if (m_reportToDashboard)
    {
        m_statusTimer += dt;
        m_pullCommandsTimer += dt;
        if (m_statusTimer >= kMachineStatusPeriod)
        {
            if (concierge)
                concierge->ReportMachineStatus(m_state == Oculus || m_state == Vive ? 1 : 0);
            reportPresentation(std::string());
            m_statusTimer = 0.0f;
        }
        if (m_pullCommandsTimer >= kPullCommandsPeriod)
        {
            if (concierge)
                concierge->PullCommands();
            m_pullCommandsTimer = 0.0f;
        }
    }
}

bool VRSelector::GetFullscreen() const
{
    const Platform::DesktopWindowHandle window = WindowOf(m_core);
    if (!window)
        return false;
    const std::shared_ptr<Platform::DesktopWindows> windows = Platform::GetDesktopWindows();
    if (ConfigManager::GetBoolVariable("childWindow"))
        return windows->IsTopLevel(window);
    // A window without a frame may be one that never had one: fullscreen is frameless over
    // the whole screen.
    const Platform::DesktopRect screen = windows->GetScreenRect();
    const Platform::DesktopRect rect = windows->GetGeometry(window);
    return windows->IsFrameless(window) && rect.width >= screen.width &&
           rect.height >= screen.height && screen.width > 0;
}

int32_t VRSelector::SetFullscreen(bool fullscreen)
{
    const Platform::DesktopWindowHandle window = WindowOf(m_core);
    if (!window)
        return 0;
    const std::shared_ptr<Platform::DesktopWindows> windows = Platform::GetDesktopWindows();
    const Platform::DesktopRect screen = windows->GetScreenRect();
    if (!ConfigManager::GetBoolVariable("childWindow"))
    {
        windows->SetFrameless(window, fullscreen);
        return windows->SetGeometry(window, {0, 0, screen.width, screen.height});
    }
    if (fullscreen)
    {
        // A window already on the desktop keeps the host stored before.
        if (const Platform::DesktopWindowHandle host = windows->GetParent(window); host != 0)
            windows->StoreHostWindow(window, host);
        windows->SetParent(window, 0);
        windows->SetGeometry(window, {0, 0, screen.width, screen.height});
        return windows->Refocus(window);
    }
    const Platform::DesktopWindowHandle host = windows->GetStoredHostWindow(window);
    if (host == 0)
    {
        // Never lifted out of a host: there is nothing to go back into.
        Print(LogLevel::Warning, "The window has no host window to return to");
        return 0;
    }
    const Platform::DesktopRect hostRect = windows->GetGeometry(host);
    windows->SetParent(window, host);
    return windows->SetGeometry(window, {0, 0, hostRect.width, hostRect.height});
}

void VRSelector::SetAutoBindSteamVRLocal(bool on)
{
    m_autoBindSteamVRLocal = on;
    if (!on || !m_core)
        return;
    VolumeLibrary* library = m_core->GetVolumeLibrary();
    CardManager* cards = m_core->GetCardManager();
    if (!library || !cards)
        return;
    for (const VolumeLibrary::LibraryEntry& entry : library->GetLibraryEntries())
    {
        if (!Qe::FileSystem::IsFile(entry.path, Qe::Location::WorkingDir))
            continue;
        CardRecord card;
        card.m_projectName = entry.name;
        card.m_projectName_2 = "\n";
        card.m_currentFrame = -1;
        card.m_hasPose = false;
        card.m_has_2 = false;
        cards->RestoreState(card, true, false, CardUserPlace::Seat);
        return;
    }
}

void VRSelector::SetReportToDashboard(bool on)
{
    m_reportToDashboard = on;
    if (CloudXRConcierge* concierge = m_core ? m_core->GetCloudXRConcierge() : nullptr)
        concierge->SetReportToDashboard(on);
}
