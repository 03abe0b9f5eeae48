#include "veapplication/veApplication.h"

#include "aboutjsonparser/AboutJSONParser.h"
#include "audio/AudioScene.h"
#include "audio/MP4Decoder.h"
#include "avatarmanager/AvatarManager.h"
#include "capture/CaptureManager.h"
#include "capture/KeyFrameCaptureReceiver.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "hud/HUD.h"
#include "inputmanager/InputCallback.h"
#include "inputmanager/InputCode.h"
#include "inputmanager/InputManager.h"
#include "interactiveobject/ObjectScene.h"
#include "ipc/DDEHandler.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/ServerInfo.h"
#include "narration/NarrationPlayer.h"
#include "online/VersionChecker.h"
#include "online/http/ConnectionSettings.h"
#include "online/http/Service.h"
#include "platform/UserName.h"
#include "presentations/PresentationManager.h"
#include "profiler/Profiler.h"
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"
#include "python/EmbeddedPython.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "resources/ResourceArchive.h"
#include "studio/DroneCamera.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Toolchain.h"
#include "tutorial/Tutorial.h"
#include "usagereporter/UsageReporter.h"
#include "veapplication/ToolModules.h"
#include "veapplication/detail/CoreToolchainHost.h"
#include "viewmanipulators/CameraFreeFlightController.h"
#include "viewmanipulators/CameraOrbitController.h"
#include "viewmanipulators/MonitorLaser.h"
#include "virtualdisplay/ScreenSaver.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "vrroom/RoomManager.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

const glm::vec3 veApplication::kDefaultSeatPosition(0.0f, -1.5f, 1.5f);

namespace
{
template <typename T> void Delete(T*& object)
{
    delete object;
    object = nullptr;
}

// The hot key that opens the profiler window (Alt+P).
constexpr int32_t kProfilerHotKey = 100;
} // namespace

veApplication::veApplication()
{
    m_offScreenFbo.emplace();
    m_offScreenResolveFbo.emplace();
    m_fbo.emplace();
    m_fxaa = std::make_unique<FxaaFilter>();
}

veApplication::~veApplication()
{
    Free();
}

void veApplication::ParseBuildInfo(const std::string& text, std::string& buildNumber,
                                   std::string& gitDescribe)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        for (auto [prefix, value] : {std::pair<const char*, std::string*>{"BUILD: ", &buildNumber},
                                     {"GIT_DESCRIBE: ", &gitDescribe}})
        {
            const std::string p(prefix);
            if (line.compare(0, p.size(), p) != 0)
                continue;
            // The value runs up to the first white space.
            std::istringstream rest(line.substr(p.size()));
            std::string word;
            if (rest >> word)
                *value = word;
            break;
        }
    }
}

int32_t veApplication::BuildNumberValue(const std::string& buildNumber)
{
    if (buildNumber == "local")
        return 0;
    int64_t value = 0;
    for (char c : buildNumber)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return 0;
    }
    return int32_t(value);
}

void veApplication::SetupFileSystem()
{
    Qe::FileSystem::DumpSystemPaths();
    Qe::OpenResourceArchive();

    Qe::FileHandle buildInfo = Qe::FileSystem::OpenFile("buildInfo.txt");
    const std::string text = buildInfo.Valid() ? buildInfo.ReadAllText() : std::string();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        Print(LogLevel::Info, "%s", line.c_str());
    ParseBuildInfo(text, m_buildNumber, m_gitDescribe);

    ConfigManager::LoadConfig();

    ShaderCache::Instance().SetPath("shaders/");
    GUILoader::Instance().SetGuiFolder("Menus/");
    TextureManager::Instance().SetPath("Textures/");
}

void veApplication::SetDPI(int dpiX, int dpiY)
{
    m_dpiX = dpiX;
    m_dpiY = dpiY;
}

void veApplication::InjectHWND(void* hwnd)
{
    m_hwnd = hwnd;
    if (m_core)
        m_core->InjectHWND(hwnd);
}

MultiplayerServer* veApplication::GetLocalServer() const
{
    return m_core ? m_core->GetLocalServer() : nullptr;
}

void veApplication::SetScreenViewportSize(const Qe::ScreenBufferSizes& sizes)
{
    m_screenSizes = sizes;
    if (m_core && m_core->GetDroneCamera())
        m_core->GetDroneCamera()->SetCaptureSize(sizes);
}

void veApplication::SetVRViewportSize(const Qe::ScreenBufferSizes& sizes)
{
    m_vrSizes = sizes;
    if (m_core && m_core->GetMenuStateMachine())
        m_core->GetMenuStateMachine()->UpdateScreenSize(sizes);
}

int veApplication::Init()
{
    // With a window, the cloud SDK must not ask a metadata service unless the headset
    // auto-binding is on, and a selector starts with it off. The variable is written
    // before the first worker starts: adding one moves the environment, and a worker
    // reading it meanwhile (the avatar cache asks for HOME) would read freed memory.
    if (m_hasGlfw)
        setenv("AWS_EC2_METADATA_DISABLED", "true", 1);
    ConfigManager::Init();
    // Narrow paths are UTF-8 on this platform already; the process's C++ locale is
    // left as it is, so that number formatting does not follow the user's locale.

    auto& gl = OpenGL::Get();
    const bool hasGL = m_hasGlfw && gl.IsLoaded();
    if (hasGL)
    {
        TextEngine::Instance().SetShader(
            ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
        gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.ClearDepth(1.0);
    }

    WebUtils::ConnectionSettings connection(5, 20, true, true, 1, true, "Veltrin");
    connection.m_caFile = ConfigManager::GetStringVariable("httpCAFile");
    WebUtils::Service::GetInstance().Init(3, connection);
    Dorvask::InitThreads();

    m_core = new Core(glm::ivec2(m_dpiX, m_dpiY), m_hasGlfw, m_torchMode);
    m_core->SetVRamSizeGLint(hasGL && CheckExtension("GL_NVX_gpu_memory_info") ? 0x9049 : 0x87FC);

    m_aboutJSONParser = new AboutJSONParser();
    m_aboutJSONParser->ParseAboutInfo();

    m_versionChecker = new VersionChecker(m_buildNumber);
    m_usageReporter = new UsageReporter(m_buildNumber);
    m_core->SetBuildNumber(BuildNumberValue(m_buildNumber));

    if (!m_hasGlfw)
        return 0;

    Qe::Camera* camera = m_core->GetCamera();
    camera->SetClipPlanes(0.07f, 100.0f);
    camera->SetUp(glm::vec3(0.0f, 0.0f, 1.0f));

    // The room manager hands out the room's node only when no green screen is set.
    int skyboxId = ConfigManager::GetIntVariable("skyboxID");
    if (skyboxId < -1)
        skyboxId = -1;
    ConfigManager::SetIntVariable("skyboxID", -1);
    AddRoomCameraKeyFrames();
    ConfigManager::SetIntVariable("skyboxID", skyboxId);

    // The tutorial draws through the services the tools use.
    m_toolchainHost = std::make_unique<CoreToolchainHost>(m_core);
    Tutorial::Instance().Init(m_toolchainHost.get());
    m_core->GetVRWorldTransform()->SetTranslation(kDefaultSeatPosition);

    Qe::EventManager* events = m_core->GetEventManager();
    m_cameraController = new Qe::CameraFreeFlightController(m_core->GetVRWorldTransform());
    m_cameraController->SetCamera(camera);
    m_cameraController->SetSpeed(1.0f);
    events->AddListener<Qe::BasicEvents::OnMouseButtonEvent>(m_cameraController, Qe::AllChannels);
    events->AddListener<Qe::BasicEvents::OnMouseMoveEvent>(m_cameraController, Qe::AllChannels);
    events->AddListener<Qe::BasicEvents::OnKeyEvent>(m_cameraController, Qe::AllChannels);
    events->AddListener<Qe::BasicEvents::OnJoystickMoveEvent>(m_cameraController, Qe::AllChannels);
    m_projectManipulator = new Qe::CameraOrbitController(camera);
    m_projectManipulator->SetCore(m_core);
    events->AddListener<Qe::BasicEvents::OnKeyEvent>(m_projectManipulator, Qe::AllChannels);
    events->AddListener<Qe::BasicEvents::OnScrollEvent>(m_projectManipulator, Qe::AllChannels);
    events->AddListener<Qe::BasicEvents::OnMouseButtonEvent>(m_projectManipulator, Qe::AllChannels);
    events->AddListener<Qe::BasicEvents::OnMouseMoveEvent>(m_projectManipulator, Qe::AllChannels);

    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    menus->PushState<DefaultMenuState>();
    m_voiceCommandManager = m_core->GetVoiceCommandManager();

    MaterialRegistry& registry = MaterialRegistry::Instance();
    for (auto [name, value] : {std::pair<const char*, glm::vec3>{"u_sunDirection", glm::vec3(1.0f)},
                               {"u_sunLuminance", glm::vec3(1.0f)},
                               {"u_skyLuminance", glm::vec3(0.5f)}})
    {
        if (ShaderParameter* parameter = registry.FindGlobal(name))
            parameter->SetVec3(registry.GetGlobalValues(), value);
    }

    // The tool modules enter their classes before the tool document is read.
    RegisterToolModules();
    m_toolchain = std::make_shared<Toolchain>(m_toolchainHost.get());
    m_toolchain->Init();
    m_toolchain->SetUsageReporter(m_usageReporter);
    menus->SetToolchain(m_toolchain);
    m_core->GetScreenSaver()->SetToolchain(m_toolchain);
    m_core->GetLearningModuleState()->SetToolchain(m_toolchain);
    m_core->GetLearningModuleRecorderState()->SetToolchain(m_toolchain);

    m_vrSelector = m_core->GetVRSelector();
    m_vrSelector->Init(events, menus, m_toolchain);
    events->AddListener<Qe::BasicEvents::OnMouseButtonEvent>(m_vrSelector, Qe::AllChannels);
    events->AddListener<Qe::BasicEvents::OnMouseMoveEvent>(m_vrSelector, Qe::AllChannels);
    events->AddListener<Qe::BasicEvents::GUIAction>(m_vrSelector, Qe::AllChannels);

    m_renderQueue = new RenderQueue();
    m_renderQueue->InitSkybox(true, skyboxId);

    ShowRoomPicture();

    m_core->GetInputManager()->BindKey(
        InputCode_N, InputAction_Release,
        InputCallback::Member(InputAction_Release, this, &veApplication::ToggleVisibleRoom));

    ConfigManager::SetBoolVariable("dvrStressTest", false);

    m_offScreenResolveFbo->Init(1, 1, true, false, true, true);
    m_offScreenFbo->InitWithDepthRenderbuffer(1, 1, true, false, true, true);

    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    DICOMReader::RegisterDecoderCodecs();

    if (ConfigManager::GetStringVariable("avatarName").empty())
        ConfigManager::SetStringVariable("avatarName", Platform::GetUserName());
    m_core->GetAvatarManager()->AddModel(-1, "");
    DDEHandler::Init();

    m_fxaa->Init();
    m_fbo->Init(1, 1, true, true, true, true);

    m_awsOptions.logLevel = 4;
    m_cloudSdkStarted = Platform::GetCloudSdk()->InitAPI(m_awsOptions);

    m_core->GetAudioScene()->SetUserGain(0, 1.0f);
    return 0;
}

void veApplication::AddRoomCameraKeyFrames()
{
    SceneNode* room = m_core->GetRoom()->GetNode();
    if (!room)
        return;
    std::shared_ptr<ITrack> track = m_core->GetKeyFrameManager()->GetKeyFrameTrack(0);
    if (!track)
        return;
    static const std::pair<const char*, int32_t> kCameras[] = {
        {"Camera_000", 0},     {"Camera_001", 3000},  {"Camera_002", 6000},
        {"Camera_003", 6001},  {"Camera_004", 9000},  {"Camera_005", 9001},
        {"Camera_006", 15000}, {"Camera_007", 15001}, {"Camera_008", 19000}};
    for (const auto& [name, time] : kCameras)
    {
        if (SceneNode* node = room->FindByName(name))
            track->AddKeyFrame(time, 0, node->GetWorldMatrix());
    }
}

veApplication::TvCanvas veApplication::FitTvCanvas(int width, int height)
{
    TvCanvas canvas;
    if (height > 0 && float(width) / float(height) >= 1.5f)
        canvas.size = glm::ivec2(width, int(float(width) * 0.6666667f));
    else
        canvas.size = glm::ivec2(int(float(height) * 1.5f), height);
    canvas.offset =
        glm::ivec2((canvas.size.x - width) / 2, int(float(canvas.size.y - height) * 0.5f));
    return canvas;
}

void veApplication::ShowRoomPicture()
{
    const char* const picture = "VoiceCommandTVOculus.png";
    Qe::FileSystem::Copy(picture, Qe::Location::Resources, picture, Qe::Location::Temp);
    PNGReader reader;
    reader.OpenFiles({Qe::FileSystem::GetAbsolutePath(picture, Qe::Location::Temp).string()});
    const glm::ivec3 size = reader.GetSize();
    Raster image = reader.ReadBlock(glm::ivec3(0), size, 0);
    if (!image.Valid())
        return;
    image = image.MirrorY();
    const TvCanvas canvas = FitTvCanvas(size.x, size.y);
    Raster tv = Raster::ConstructEmpty(image.GetDataType(), glm::ivec3(canvas.size, 1));
    tv.Place(image, glm::ivec3(canvas.offset, 0));
    m_core->GetRoom()->DisplayRaster(tv, true);
}

void veApplication::Free()
{
    if (!m_core)
    {
        VE_LOG_WARNING(
            "veApplication::Free() was called, but veApplication has already been freed!");
        return;
    }
    // What the components queued for the next frame (a finished export's prompt) runs now,
    // while they exist: the pool's queue outlives this engine, and the next engine of the
    // process would run it on freed components.
    TaskManager::GetInstance().RunMainThreadTasks();
    RenderSchemes::Free();
    Delete(m_renderQueue);
    Delete(m_cameraController);
    Delete(m_projectManipulator);
    Delete(m_aboutJSONParser);
    Delete(m_versionChecker);
    Delete(m_usageReporter);
    m_toolchain.reset();
    m_toolchainHost.reset();
    Delete(m_core);
    m_vrSelector = nullptr;
    m_voiceCommandManager = nullptr;

    TextEngine::Instance().Free();
    DICOMReader::CleanupDecoderCodecs();
    DDEHandler::Free();
    if (m_hasGlfw)
    {
        // The GL objects of the render targets and the FXAA pass go while their
        // context is current; the caches that outlive the application are emptied.
        m_offScreenFbo.reset();
        m_offScreenResolveFbo.reset();
        m_fbo.reset();
        m_fxaa.reset();
        // A program still in use would outlive its deletion.
        if (OpenGL::Get().UseProgram)
            OpenGL::Get().UseProgram(0);
        ShaderCache::Instance().Release();
        MaterialRegistry::Instance().Reset();
        m_offScreenFbo.emplace();
        m_offScreenResolveFbo.emplace();
        m_fbo.emplace();
        m_fxaa = std::make_unique<FxaaFilter>();
    }
    if (m_cloudSdkStarted)
        Platform::GetCloudSdk()->ShutdownAPI(m_awsOptions);
    m_cloudSdkStarted = false;
}

void veApplication::ResetAfterFree()
{
    if (m_core)
        return;
    m_hwnd = nullptr;
    m_inputConsumed = false;
    m_cursorPosition = glm::vec2(0.0f);
    m_vrSizes = Qe::ScreenBufferSizes();
    m_screenSizes = Qe::ScreenBufferSizes();
    m_dpiX = m_dpiY = 0;
    m_isIconified = false;
    m_hasGlfw = false;
    m_torchMode = false;
    m_buildNumber.clear();
    m_gitDescribe.clear();
    m_lastMultiplayerMode = 1;
    m_lastUserId = -1;
    m_lastSkyboxId = INT32_MIN;
    m_smoothedHeadMatrix = glm::mat4(1.0f);
    m_smoothedHeadPosition = glm::vec3(0.0f);
    m_lastDroneAlignment = glm::mat4(1.0f);
    m_awsOptions = Platform::CloudSdkOptions();
}

void veApplication::CloseOpenedProject()
{
    if (!m_core || !m_core->GetProject())
        return;
    m_core->CloseProjects();
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    if (menus)
    {
        menus->Reset();
        menus->PushState<DefaultMenuState>();
    }
    const bool narrationPlays =
        m_core->GetNarrationPlayer() && m_core->GetNarrationPlayer()->GetState() == 2;
    const bool presentationPlays =
        m_core->GetPresentationManager() && m_core->GetPresentationManager()->GetState() == 1;
    if (!narrationPlays && !presentationPlays)
        ResetCameraTransformation();
}

void veApplication::ToggleVisibleRoom()
{
    if (!m_core)
        return;
    RoomManager* room = m_core->GetRoom();
    const bool visible = !room->GetRoomVisibilityState();
    room->SetRoomVisibleState(visible);
    m_core->GetMultiplayerClient()->UpdateIsRoomOn(visible);
    Qe::BasicEvents::GUIAction refresh;
    refresh.action = "button_octreeTab";
    refresh.argument = "refresh";
    m_core->GetEventManager()->Dispatch(refresh, Qe::AllChannels);
}

std::vector<ServerInfo> veApplication::DiscoverLocalServers()
{
    if (!m_core || !m_core->GetMultiplayerClient())
        return std::vector<ServerInfo>();
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    client->Init();
    client->DiscoverLocalServers();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client->Update(0.1f);
    return client->GetLocalServerList();
}

Raster veApplication::GrabScreen(glm::ivec2 size, bool alpha)
{
    if (size.x <= 0 || size.y <= 0)
        return Raster();
    Raster raster =
        Raster::ConstructEmpty(alpha ? Raster::RGBA8 : Raster::RGB8, glm::ivec3(size.x, size.y, 1));
    auto& gl = OpenGL::Get();
    if (!gl.GetTexImage || !raster.Valid())
        return raster;
    // Rows are padded to 4 bytes, as GL's default pack alignment writes them.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.GetTexImage(GL_TEXTURE_2D, 0, alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, raster.GetData());
    return raster;
}

// Input.

glm::ivec2 veApplication::CaptureFrameSize(const std::string& mode, int resolution)
{
    if (mode == "Stereo 360")
        return glm::ivec2(resolution, resolution);
    // The half sphere: each eye's panorama is half as wide as it is high.
    if (mode == "Stereo 180")
        return glm::ivec2(resolution / 2, resolution);
    if (mode == "Mono 360")
        return glm::ivec2(2 * resolution, resolution);
    return glm::ivec2(16 * resolution / 9, resolution);
}

void veApplication::ToggleDemoMode()
{
    const bool on = !ConfigManager::GetBoolVariable("demoMode");
    ConfigManager::SetBoolVariable("demoMode", on);
    if (on && m_core->GetHUD())
        m_core->GetHUD()->ShowText("Demo mode activated. Press the O key on your keyboard to exit.",
                                   3000, 0.0003f);
}

void veApplication::StartKeyFrameCapture()
{
    KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    keyFrames->SetAreKeyFramesActive(true);
    keyFrames->SetPlayKeyFrameSequence(false);

    std::filesystem::path path;
    if (BaseProject* project = m_core->GetProject())
        path /= project->GetProjectName();
    path /= Qe::FileSystem::GenDateTimeSecStr();
    path = Qe::FileSystem::GetAbsolutePath(path, Qe::Location::UserVideos);

    const glm::ivec2 size =
        CaptureFrameSize(ConfigManager::GetStringVariable("videoCaptureMode"),
                         ConfigManager::GetIntVariable("videoCaptureResolution"));
    auto receiver = std::make_shared<KeyFrameCaptureReceiver>(path.string(), size,
                                                              keyFrames->GetEndTime(), m_core);
    if (!receiver->IsValid())
    {
        // Refused (logged with its reason): no half file, nothing starts.
        if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
            menus->ShowPrompt("Video export refused: " + receiver->GetError(), 3.0f);
        return;
    }
    m_core->GetCaptureManager()->SetReciever(receiver);
    keyFrames->SetShouldStartCapture(true);
    m_core->GetGeometryRenderer()->Clear(false);
    keyFrames->SetTime(0, true);
}

void veApplication::OnKeyPressed(const Qe::BasicEvents::OnKeyEvent& event)
{
    if (!m_core || !m_core->GetEventManager())
        return;
    const bool released = event.action == InputAction_Release;
    BaseProject* project = m_core->GetProject();

    if (released && event.code == InputCode_Backspace)
    {
        if (project)
            project->ResetPositionInRoom();
        if (VoxelProject* attached = m_core->GetAttachedProject())
            attached->ResetPositionInRoom();
        m_core->GetKeyFrameManager()->ResetCameraTransformation();
    }
    if (released && event.code == InputCode_Escape)
    {
        if (VRSelector* selector = m_core->GetVRSelector(); selector && selector->GetFullscreen())
            selector->SetFullscreen(false);
    }
    if (released && event.code == InputCode_V)
    {
        VRSelector* selector = m_core->GetVRSelector();
        selector->SetIsHidden(!selector->GetIsHidden());
    }
    if (released && event.code == InputCode_O)
        ToggleDemoMode();
    if (released && project)
    {
        auto spin = [this, project](bool on)
        {
            MultiplayerClient* client = m_core->GetMultiplayerClient();
            if (client->IsActiveState())
            {
                client->UpdateSpinData(on);
                if (client->GetState() == 3)
                    project->SetRotateZ(on);
            }
            else
            {
                project->SetRotateZ(on);
            }
        };
        switch (event.code)
        {
        case InputCode_F6:
            project->SetRotateX(true);
            return;
        case InputCode_F7:
            project->SetRotateY(true);
            return;
        case InputCode_F8:
            spin(true);
            return;
        case InputCode_F9:
            project->SetRotateX(false);
            project->SetRotateY(false);
            spin(false);
            return;
        default:
            break;
        }
    }
    if (released && event.code == InputCode_Space)
    {
        MP4Decoder* decoder = m_core->GetMP4Decoder();
        if (decoder->GetIsPlaying())
            decoder->Stop();
        else
            decoder->Play();
    }
    if (released && event.code == InputCode_R)
    {
        StartKeyFrameCapture();
        return;
    }
    m_core->GetEventManager()->Dispatch(event, Qe::AllChannels);
}

void veApplication::OnCharEvent(const Qe::BasicEvents::OnCharEvent& event)
{
    if (m_core && m_core->GetEventManager())
        m_core->GetEventManager()->Dispatch(event, Qe::AllChannels);
}

void veApplication::OnJoystickMove(const Qe::BasicEvents::OnJoystickMoveEvent& event)
{
    if (m_core && m_core->GetEventManager())
        m_core->GetEventManager()->Dispatch(event, Qe::AllChannels);
}

void veApplication::OnMouseMove(const Qe::BasicEvents::OnMouseMoveEvent& event)
{
    if (!m_core || !m_core->GetEventManager())
        return;
    m_core->GetEventManager()->Dispatch(event, Qe::AllChannels);
    const float width = float(m_screenSizes.m_windowWidth);
    const float height = float(m_screenSizes.m_windowHeight);
    if (height <= 0.0f)
        return;
    m_cursorPosition = glm::vec2((2.0f * event.x - width) / height, 1.0f - 2.0f * event.y / height);
    MonitorLaser* laser = m_core->GetMonitorLaser();
    laser->OnMouseMove(m_cursorPosition, m_screenSizes);
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    display->CursorMove(display->GetIntersection(laser->GetOrigin(), laser->GetDirection(), 0,
                                                 m_core->GetMenuStateMachine()->IsMenuOpen(),
                                                 false));
}

void veApplication::OnMousePressed(const Qe::BasicEvents::OnMouseButtonEvent& event)
{
    if (!m_core || !m_core->GetEventManager())
        return;
    m_core->GetEventManager()->Dispatch(event, Qe::AllChannels);
    if (event.button != InputCode_MouseLeft)
        return;
    MonitorLaser* laser = m_core->GetMonitorLaser();
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    auto hit = [&]
    {
        return display->GetIntersection(laser->GetOrigin(), laser->GetDirection(), 0,
                                        m_core->GetMenuStateMachine()->IsMenuOpen(), false);
    };
    if (event.action == InputAction_Press)
    {
        display->CursorDown(hit());
        laser->SetActive(true);
    }
    else if (event.action == InputAction_Release)
    {
        display->CursorUp(hit());
        laser->SetActive(false);
    }
}

void veApplication::OnScrollEvent(const Qe::BasicEvents::OnScrollEvent& event)
{
    if (!m_core || !m_core->GetEventManager())
        return;
    m_core->GetEventManager()->Dispatch(event, Qe::AllChannels);
    MonitorLaser* laser = m_core->GetMonitorLaser();
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    display->CursorScroll(display->GetIntersection(laser->GetOrigin(), laser->GetDirection(), 0,
                                                   m_core->GetMenuStateMachine()->IsMenuOpen(),
                                                   false),
                          int32_t(event.delta));
}

void veApplication::OnHotKey(int32_t id)
{
    if (id == kProfilerHotKey)
        Profiler::Instance().Open();
}

void veApplication::OnShow()
{
    if (!m_core || !m_core->GetVRSelector())
        return;
    if (!m_core->GetVRSelector()->ShouldUseVirtualDisplay() && m_core->GetProject())
        m_core->GetKeyFrameManager()->SetPlayIntroSequence(true);
}
