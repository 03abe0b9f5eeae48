#include "core/Core.h"

#include "audio/AudioScene.h"
#include "audio/MP4Decoder.h"
#include "audio/audiorecorder/AudioRecorder.h"
#include "audio/wavewriter/WaveWriter.h"
#include "avatarmanager/AvatarManager.h"
#include "aws/EC2Handler.h"
#include "aws/S3Handler.h"
#include "aws/SSMHandler.h"
#include "capture/CaptureManager.h"
#include "classroomsync/ClassroomFileSync.h"
#include "cloudxr/CloudXRConcierge.h"
#include "core/detail/CoreAudioSceneServices.h"
#include "core/detail/CoreAvatarServices.h"
#include "core/detail/CoreCardServices.h"
#include "core/detail/CoreExerciseServices.h"
#include "core/detail/CoreIPCServices.h"
#include "core/detail/CoreLaunchServices.h"
#include "core/detail/CoreNarrationServices.h"
#include "core/detail/CorePresentationServices.h"
#include "core/detail/CoreRoomServices.h"
#include "core/detail/CoreScreenSaverServices.h"
#include "core/detail/CoreStudioServices.h"
#include "core/detail/CoreSupplementalFileServices.h"
#include "core/detail/CoreTeleprompterServices.h"
#include "core/detail/CoreVoicePromptServices.h"
#include "datalibraries/ExerciseLibrary.h"
#include "datalibraries/PythonScriptLibrary.h"
#include "datalibraries/QuestionLibrary.h"
#include "datalibraries/ShaderSettingLibrary.h"
#include "datalibraries/TeleprompterScriptLibrary.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "generated/support/CSharpCallback.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySession.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "hud/HUD.h"
#include "inputmanager/InputManager.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"
#include "ipc/DDEHandler.h"
#include "ipc/NNGListener.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "materialmanager/MaterialFactory.h"
#include "menustates/ConfirmationPrompt.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/MultiplayerServer.h"
#include "multiplayer/ServerSecretaryRelay.h"
#include "narration/NarrationPlayer.h"
#include "online/LegacyDatabaseImporter.h"
#include "online/UserAuthenticator.h"
#include "presentations/PresentationManager.h"
#include "presentations/previews/CapturePreview.h"
#include "primativemeshrenderer/PrimativeMeshRenderer.h"
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"
#include "projects/voxelproject/maskexport/MaskOctreeRasterExtractor.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "sphinxvoicecontroller/VoiceCommandManager.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "studio/CardManager.h"
#include "studio/ConfettiManager.h"
#include "studio/DroneCamera.h"
#include "studio/ImageArc.h"
#include "studio/ImageRender.h"
#include "studio/Podium.h"
#include "tessery/PresentationsDataSupplier.h"
#include "tessery/TesseryRelay.h"
#include "tessery/ViewDataSupplier.h"
#include "viewmanipulators/MonitorLaser.h"
#include "virtualdisplay/FlipMenu.h"
#include "virtualdisplay/ScreenSaver.h"
#include "virtualdisplay/Tablet.h"
#include "virtualdisplay/Teleprompter.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VoicePrompt.h"
#include "virtualdisplay/Wristwatch.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "vrroom/RoomManager.h"

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace
{
template <typename T> void Delete(T*& component)
{
    delete component;
    component = nullptr;
}

// The session as the user-geometry sync sees it: the multiplayer client, the narration
// player and the world state, looked up at each call (Core makes them after the sync).
class CoreUserGeometrySession : public UserGeometrySession
{
public:
    explicit CoreUserGeometrySession(const Core* core) : m_core(core) {}
    int GetClientState() const override
    {
        const MultiplayerClient* client = m_core->GetMultiplayerClient();
        return client ? client->GetState() : 0;
    }
    bool IsActiveState() const override
    {
        const MultiplayerClient* client = m_core->GetMultiplayerClient();
        return client && client->IsActiveState();
    }
    int GetUserId() const override
    {
        const MultiplayerClient* client = m_core->GetMultiplayerClient();
        return client ? client->GetUserId() : -1;
    }
    uint32_t GetClientSlots() const override
    {
        const MultiplayerClient* client = m_core->GetMultiplayerClient();
        return client ? client->GetClientSlots() : 0;
    }
    void UpdateUserGeometry(const std::string& text) override
    {
        if (MultiplayerClient* client = m_core->GetMultiplayerClient())
            client->UpdateUserGeometry(text);
    }
    int GetNarrationState() const override
    {
        const NarrationPlayer* narration = m_core->GetNarrationPlayer();
        return narration ? narration->GetState() : 0;
    }
    std::string GetUserGeometry(int slot) const override
    {
        const StateSync::WorldState* world = m_core->GetWorldState();
        StateSync::StringList texts;
        if (!world || slot < 0 ||
            !StateSync::WorldStateFields::GetStringListField(
                world->m_sections, StateSync::UserGeometrySection, texts) ||
            size_t(slot) >= texts.size())
            return std::string();
        return texts[size_t(slot)];
    }

private:
    const Core* m_core;
};

template <typename Library> Library* CreateAndReload()
{
    auto* library = new Library();
    library->ReloadLibrary();
    return library;
}
} // namespace

void Core::CreateLibraries()
{
    m_volumeLibrary = CreateAndReload<VolumeLibrary>();
    m_supplementalLibrary = CreateAndReload<SupplementalLibrary>();
    m_narrationLibrary = CreateAndReload<NarrationLibrary>();
    // Imported archives' projects join Core's volume library.
    m_presentationLibrary = new PresentationLibrary(m_volumeLibrary);
    m_presentationLibrary->ReloadLibrary();
    m_pythonScriptLibrary = CreateAndReload<PythonScriptLibrary>();
    m_teleprompterScriptLibrary = CreateAndReload<TeleprompterScriptLibrary>();
    m_shaderSettingLibrary = CreateAndReload<ShaderSettingLibrary>();
}

Core::Core(glm::ivec2 dpi, bool hasWindow, bool torchMode)
{
    m_torchMode = torchMode;
    if (hasWindow)
        LoadFontStyles();

    CreateLibraries();
    m_exerciseLibrary = CreateAndReload<ExerciseLibrary>();
    m_questionLibrary = CreateAndReload<QuestionLibrary>();
    if (!m_questionLibrary->GetEntries().empty())
        m_exerciseLibrary->ConvertFromQuestionLibrary(m_questionLibrary->GetEntries());

    if (!hasWindow)
        return;

    // Its construction imports the old local database; nothing is kept.
    LegacyDatabaseImporter();

    m_eventManager = new Qe::EventManager();

    m_geometryRenderer = new GeometryRenderer(0);
    m_geometryRenderer->LoadShaders();
    m_userGeometrySession = new CoreUserGeometrySession(this);
    m_userGeometrySync = new UserGeometrySync(m_geometryRenderer, m_userGeometrySession);

    m_inputManager = new InputManager();
    m_eventManager->AddListener<Qe::BasicEvents::OnMouseButtonEvent>(m_inputManager,
                                                                     Qe::AllChannels);
    m_eventManager->AddListener<Qe::BasicEvents::OnKeyEvent>(m_inputManager, Qe::AllChannels);
    m_eventManager->AddListener<Qe::BasicEvents::OnScrollEvent>(m_inputManager, Qe::AllChannels);

    auto* materialFactory = new MaterialFactory();
    materialFactory->LoadMaterialList();
    m_materialFactory = materialFactory;

    m_objectScene = new ObjectScene();

    for (VirtualDisplay** display : {&m_virtualDisplay, &m_narratorVirtualDisplay})
    {
        *display = new VirtualDisplay();
        (*display)->Init(this, m_materialFactory, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, dpi);
        auto handle = std::make_shared<InteractiveSphere>();
        m_objectScene->AddObject(handle, "Default");
        (*display)->SetHandleObject(handle);
    }

    m_tablet = new Tablet(this);
    m_tablet->Init(glm::ivec2(780, 520), glm::ivec2(72, 72));
    m_wristwatch = new Wristwatch(this);
    m_wristwatch->Init();

    m_audioRecorder = new AudioRecorder();
    m_waveWriter = new WaveWriter();

    m_menuStateMachine = new MenuStateMachine(m_virtualDisplay);
    m_menuStateMachine->SetNarratorVirtualDisplay(m_narratorVirtualDisplay);
    m_menuStateMachine->InjectCore(this);

    m_roomServices = new CoreRoomServices(this);
    m_room = new RoomManager();
    m_room->Init(m_roomServices);
    m_userAuthenticator = new UserAuthenticator();
    m_tesseryRelay = new TesseryRelay();
    m_tesseryRelay->SetRoomManager(m_room, m_userAuthenticator);
    m_vrWorldTransform = new Qe::VRWorldTransform();
    m_labelTextureFactory = new LabelTextureFactory();
    m_labelTextureFactory->Init();
    m_voiceCommandManager = new VoiceCmd::VoiceCommandManager(this);
    m_voiceCommandManager->RegisterHandlers();
    m_camera = new Qe::Camera();
    m_keyFrameManager = new KeyFrameManager(this);
    m_vrSelector = new VRSelector(this, this);
    m_cardServices = new CoreCardServices(this);
    m_cardManager = new CardManager(m_cardServices);
    m_monitorLaser = new MonitorLaser(this);
    m_screenSaverServices = new CoreScreenSaverServices(this);
    m_screenSaver = new ScreenSaver(m_screenSaverServices);
    m_captureManager = new CaptureManager(this);
    m_imageRender = new ImageRender(m_cardServices);
    m_avatarServices = new CoreAvatarServices(this);
    m_avatarManager = new AvatarManager(m_avatarServices);
    m_studioServices = new CoreStudioServices(this);
    m_droneCamera = new DroneCamera(m_studioServices);
    m_teleprompterServices = new CoreTeleprompterServices(this);
    m_teleprompter = new Teleprompter(m_teleprompterServices);
    m_teleprompter->Init();
    m_audioSceneServices = new CoreAudioSceneServices(this);
    m_audioScene = new AudioScene(m_audioSceneServices);
    m_narrationServices = new CoreNarrationServices(this);
    m_narrationPlayer = new NarrationPlayer(m_narrationServices);

    m_localServer = new MultiplayerServer();
    m_worldState = new StateSync::WorldState();
    m_worldState->Reset();
    m_multiplayerClient = new MultiplayerClient(m_worldState);

    m_supplementalFileServices = new CoreSupplementalFileServices(this);
    m_supplementalFileManager = new SupplementalFileManager(m_supplementalFileServices);
    m_presentationServices = new CorePresentationServices(this, m_narrationServices);
    m_presentationManager = new PresentationManager(m_presentationServices);
    m_confettiManager = new ConfettiManager(m_studioServices);
    m_serverSecretaryRelay = new ServerSecretaryRelay();
    m_hud = new HUD(this);
    m_hud->Init(glm::ivec2(1920, 1080), glm::ivec2(50, 50));
    m_launchServices = new CoreLaunchServices(this);
    m_ddeHandler = new DDEHandler(m_launchServices);
    m_viewDataSupplier = new ViewDataSupplier(m_userAuthenticator);
    m_presentationsDataSupplier = new PresentationsDataSupplier(m_userAuthenticator);
    m_ipcServices = new CoreIPCServices(this);
    m_nngListener = new NNGListener(m_ipcServices);
    m_imageArc = new ImageArc(m_imageRender);

    auto* capturePreview = new CapturePreview();
    capturePreview->SetServices(m_presentationServices);
    capturePreview->Load();
    m_preview = capturePreview;

    m_studioServices->SetPreviewServices(m_presentationServices);
    m_podium = new Podium(m_studioServices);
    m_instancedMeshRenderer = new PrimativeMeshRenderer(m_materialFactory, m_camera);
    m_confirmationPrompt = new ConfirmationPrompt(m_menuStateMachine);
    m_voicePromptServices = new CoreVoicePromptServices(this);
    m_voicePrompt = new VoicePrompt(m_voicePromptServices);
    m_flipMenu = new FlipMenu(this);
    m_flipMenu->Init();
    m_maskOctreeExtractor = new MaskOctreeRasterExtractor(this);
    m_s3Handler = new S3Handler(m_userAuthenticator);
    m_ec2Handler = new EC2Handler(m_userAuthenticator);
    m_ssmHandler = new SSMHandler(m_userAuthenticator);
    m_cloudXRConcierge = new CloudXRConcierge(m_ipcServices);
    m_mp4Decoder = new MP4Decoder(m_audioSceneServices);
    m_exerciseServices = new CoreExerciseServices(this);
    m_learningModuleState = new LearningModuleState(m_exerciseServices);
    WhisperRunner::Services speech;
    speech.torchMode = m_torchMode;
    speech.writeRecording = [writer = m_waveWriter] { return writer->Write(); };
    m_whisperRunner = new WhisperRunner(std::move(speech));
    m_classroomFileSync = new ClassroomFileSync(m_volumeLibrary, m_presentationLibrary);
    m_learningModuleRecorderState = new LearningModuleRecorderState(m_exerciseServices);
}

Core::Core()
{
    CreateLibraries();
    // The library-only form keeps cards but restores nothing: no services.
    m_cardManager = new CardManager();
    m_exerciseLibrary = CreateAndReload<ExerciseLibrary>();
    m_questionLibrary = CreateAndReload<QuestionLibrary>();
}

Core::~Core()
{
    // The command channel first: no command may reach a component while it goes.
    Delete(m_nngListener);
    // The dashboard's commands run over the channel's services, and a running sync writes
    // into the libraries: both go before what they reach.
    Delete(m_cloudXRConcierge);
    Delete(m_classroomFileSync);
    Delete(m_ipcServices);
    Delete(m_volumeLibrary);
    Delete(m_project);
    Delete(m_attachedProject);

    Delete(m_labelTextureFactory);
    Delete(m_room);
    Delete(m_roomServices);
    Delete(m_tesseryRelay);
    Delete(m_userAuthenticator);

    Delete(m_menuStateMachine);
    Delete(m_virtualDisplay);
    Delete(m_narratorVirtualDisplay);
    Delete(m_tablet);
    Delete(m_wristwatch);
    Delete(m_audioRecorder);
    Delete(m_waveWriter);

    Delete(m_objectScene);
    Delete(m_materialFactory);
    Delete(m_inputManager);
    Delete(m_geometryRenderer);
    Delete(m_userGeometrySync);
    Delete(m_userGeometrySession);

    Delete(m_voiceCommandManager);
    Delete(m_vrWorldTransform);
    Delete(m_cardManager);
    Delete(m_keyFrameManager);
    Delete(m_vrSelector);
    Delete(m_monitorLaser);
    Delete(m_screenSaver);
    Delete(m_screenSaverServices);
    Delete(m_captureManager);

    // The presentation manager waits for its convert-all task, which reaches the player.
    Delete(m_presentationManager);
    Delete(m_presentationServices);
    // The player's audio and services go after it.
    Delete(m_narrationPlayer);
    Delete(m_narrationServices);
    Delete(m_multiplayerClient);
    Delete(m_audioScene);
    Delete(m_audioSceneServices);
    Delete(m_localServer);
    Delete(m_worldState);

    Delete(m_supplementalLibrary);
    Delete(m_supplementalFileManager);
    Delete(m_supplementalFileServices);
    Delete(m_narrationLibrary);
    Delete(m_confettiManager);
    Delete(m_presentationLibrary);
    Delete(m_serverSecretaryRelay);
    Delete(m_hud);

    Delete(m_pythonScriptLibrary);
    Delete(m_teleprompterScriptLibrary);
    Delete(m_shaderSettingLibrary);
    Delete(m_teleprompter);
    Delete(m_teleprompterServices);
    Delete(m_ddeHandler);
    Delete(m_launchServices);
    Delete(m_podium);
    Delete(m_preview);
    Delete(m_viewDataSupplier);
    Delete(m_imageArc);
    Delete(m_imageRender);
    Delete(m_cardServices);
    Delete(m_presentationsDataSupplier);

    Delete(m_avatarManager);
    Delete(m_avatarServices);
    Delete(m_droneCamera);
    Delete(m_studioServices);
    Delete(m_flipMenu);
    Delete(m_instancedMeshRenderer);
    Delete(m_confirmationPrompt);
    Delete(m_maskOctreeExtractor);

    Delete(m_s3Handler);
    Delete(m_ec2Handler);
    Delete(m_ssmHandler);
    Delete(m_whisperRunner);
    Delete(m_voicePrompt);
    Delete(m_voicePromptServices);
    Delete(m_mp4Decoder);

    Delete(m_camera);
    Delete(m_exerciseLibrary);
    Delete(m_questionLibrary);
    Delete(m_learningModuleState);
    Delete(m_learningModuleRecorderState);
    Delete(m_exerciseServices);

    // Last: every dispatcher, then the map.
    Delete(m_eventManager);
}

void Core::SetProject(BaseProject* project)
{
    Delete(m_project);
    Delete(m_attachedProject);
    m_project = project;
}

void Core::SetAttachedProject(VoxelProject* project)
{
    Delete(m_attachedProject);
    m_attachedProject = project;
}

void Core::CloseProjects()
{
    Delete(m_project);
    Delete(m_attachedProject);
}

void Core::ResetProjectSelection() const
{
    if (m_attachedProject)
    {
        m_attachedProject->SetIsBound(true);
        m_attachedProject->SetIsCurrent(false);
        m_attachedProject->SetMoveMeshOnly(false);
    }
    if (m_project)
    {
        if (VoxelProject* main = m_project->ToVoxelProject())
            main->SetIsCurrent(true);
        m_project->SetMoveMeshOnly(false);
    }
}

void Core::CloseVeltrinFromLayoutManager()
{
    if (m_closeCallback)
        m_closeCallback->PerformVoidCallback();
}

void Core::OnToolListClosed()
{
    if (m_menuStateMachine)
        m_menuStateMachine->ToolListClosed();
}

bool Core::IsHeadsetInUse() const
{
    return m_vrSelector && m_vrSelector->ShouldUseVirtualDisplay();
}

void Core::ShowText(const std::string& text, int durationMs)
{
    if (m_hud)
        m_hud->ShowText(text, durationMs);
}

bool Core::ShowPrompt(const std::string& label, const std::string& title,
                      const std::string& option1, const std::string& option2,
                      const std::string& option3, std::function<void()> callable1,
                      std::function<void()> callable2, std::function<void()> callable3)
{
    return m_menuStateMachine && m_menuStateMachine->ShowPrompt(
                                     label, title, option1, option2, option3, std::move(callable1),
                                     std::move(callable2), std::move(callable3));
}

void Core::LoadFontStyles()
{
    const char* const fileName = "fonts/fonts.xml";
    Print(LogLevel::Info, "Reading Font File: %s", fileName);
    Qe::FileHandle file = Qe::FileSystem::OpenFile(fileName);
    if (!file.Valid())
    {
        VE_LOG_ERROR("Missing file: %s", fileName);
        return;
    }
    const std::string text = file.ReadAllText();
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());

    const pugi::xml_node typefaces = document.child("typefaces");
    if (!typefaces)
    {
        VE_LOG_ERROR("No root node in document!");
        return;
    }
    static const char* const kStyleElements[4] = {"styleNone", "styleBold", "styleItalic",
                                                  "styleBoldItalic"};
    std::vector<TypefaceDescription> records;
    for (pugi::xml_node typeface : typefaces.children("typeface"))
    {
        TypefaceDescription record;
        for (int i = 0; i < 4; ++i)
        {
            const pugi::xml_node style = typeface.child(kStyleElements[i]);
            if (style)
                record.paths[i] = std::string("fonts/") + style.attribute("value").as_string();
        }
        records.push_back(record);
    }
    TextEngine& engine = TextEngine::Instance();
    engine.Init(records);
    for (pugi::xml_node style : document.child("styles").children("style"))
    {
        engine.AddFontStyle(style.attribute("name").as_string(),
                            style.child("height").attribute("value").as_int(),
                            style.child("stroke").attribute("value").as_int(),
                            style.child("shadow").attribute("value").as_int());
    }
}

AudioPlayerServices* Core::GetAudioPlayerServices() const
{
    return m_audioSceneServices;
}

ExerciseServices* Core::GetExerciseServices() const
{
    return m_exerciseServices;
}

IPCServices* Core::GetIPCServices() const
{
    return m_ipcServices;
}
