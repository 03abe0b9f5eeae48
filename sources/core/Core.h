#pragma once
#include "capture/CaptureServices.h"
#include "common/VeApi.h"
#include "foundation/voxels/readers/combined/CombinedReaderServices.h"
#include "foundation/voxels/renderschemes/RenderSchemesServices.h"
#include "hud/HudServices.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuStateMachine.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "projects/voxelproject/maskexport/MaskExportServices.h"
#include "qeframework/qevr/desktopvr/AnaglyphServices.h"
#include "sphinxvoicecontroller/VoiceCommandServices.h"
#include "studio/CardManager.h"
#include "toolchain/tools/blockselectortool/BlockSelectorToolServices.h"
#include "toolchain/tools/cameratool/CameraToolServices.h"
#include "toolchain/tools/coordinatetool/CoordinateToolServices.h"
#include "toolchain/tools/countingtool/CountingToolServices.h"
#include "toolchain/tools/dronedirectortool/DroneDirectorToolServices.h"
#include "toolchain/tools/exercisecreatortool/ExerciseCreatorToolServices.h"
#include "toolchain/tools/keyframetool/KeyFrameToolServices.h"
#include "toolchain/tools/labeltool/LabelToolServices.h"
#include "toolchain/tools/locomotion/LocomotionServices.h"
#include "toolchain/tools/multiplayertool/MultiplayerToolServices.h"
#include "toolchain/tools/narratortool/NarratorToolServices.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolServices.h"
#include "toolchain/tools/proofreadtool/ProofreadToolServices.h"
#include "toolchain/tools/roitool/RoiToolServices.h"
#include "toolchain/tools/swctool/SWCToolServices.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/transformationtool/TransformationToolServices.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolServices.h"
#include "viewmanipulators/ViewManipulatorServices.h"
#include "virtualdisplay/FlipMenuServices.h"
#include "virtualdisplay/TabletServices.h"
#include "virtualdisplay/VirtualDisplayServices.h"
#include "virtualdisplay/WristwatchServices.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "virtualdisplay/vrselector/VRSelectorServices.h"

#include <cstdint>
#include <glm/glm.hpp>

class AudioRecorder;
class AudioPlayerServices;
class AudioScene;
class CoreAudioSceneServices;
class CoreSupplementalFileServices;
class CoreCardServices;
class CoreNarrationServices;
class CorePresentationServices;
class CoreIPCServices;
class CoreLaunchServices;
class CoreExerciseServices;
class ExerciseServices;
class CoreVoicePromptServices;
class CoreScreenSaverServices;
class CoreStudioServices;
class CoreTeleprompterServices;
class AvatarManager;
class CoreAvatarServices;
class CoreRoomServices;
class BaseProject;
class CaptureManager;
class CardManager;
class ClassroomFileSync;
class CloudXRConcierge;
class ConfettiManager;
class ConfirmationPrompt;
class CSharpCallback;
class DDEHandler;
class DroneCamera;
class EC2Handler;
class ExerciseLibrary;
class FlipMenu;
class GeometryRenderer;
class HUD;
class ImageArc;
class ImageRender;
class InputManager;
class KeyFrameManager;
class LabelTextureFactory;
class LearningModuleRecorderState;
class LearningModuleState;
class MaskOctreeRasterExtractor;
class MenuStateMachine;
class MonitorLaser;
class MP4Decoder;
class MultiplayerClient;
class MultiplayerServer;
class NarrationLibrary;
class NarrationPlayer;
class NNGListener;
class IPCServices;
class ObjectScene;
class Podium;
class PresentationLibrary;
class PresentationManager;
class PresentationsDataSupplier;
class Preview;
class PrimativeMeshRenderer;
class PythonScriptLibrary;
class QuestionLibrary;
class RoomManager;
class S3Handler;
class ScreenSaver;
class ServerSecretaryRelay;
class ShaderSettingLibrary;
class SSMHandler;
class SupplementalFileManager;
class SupplementalLibrary;
class Tablet;
class Teleprompter;
class TeleprompterScriptLibrary;
class TesseryRelay;
class UserAuthenticator;
class UserGeometrySession;
class UserGeometrySync;
class ViewDataSupplier;
class VirtualDisplay;
class VoicePrompt;
class VolumeLibrary;
class VoxelProject;
class VRSelector;
class WaveWriter;
class WhisperRunner;
class Wristwatch;
namespace Qe
{
class Camera;
class EventManager;
class IMaterialFactory;
class VRWorldTransform;
} // namespace Qe
namespace StateSync
{
class WorldState;
}
namespace VoiceCmd
{
class VoiceCommandManager;
}

// The service locator: the one object that owns the application's components and
// hands them out. Every component that needs another receives the Core at
// construction and reaches the rest through these getters; nothing else keeps a
// registry of components. It also holds the two open projects (the main project and
// the attached one) with the rules that decide which is current, and a few process
// values (window handle, build number, the free-video-memory query, torch mode,
// the host's close callback).
//
// The windowed constructor creates every component in one fixed order and the
// destructor deletes them in fixed groups; without a window only the nine data
// libraries exist. Getters return the component as it is (no ownership passes).
// Created, used and deleted on the thread that owns the window; no lock.
//
// The components below Core do not include it: each module declares the services it
// calls (the getters it uses, under these names) and Core implements them all, so that
// a component receives Core as its own narrow interface. Where such an interface hands
// out a project or a component as the module's view of it, the getter here returns the
// class itself.
class VE_API Core final
#ifndef SWIG
    : public ProjectServices,
      public RenderSchemesServices,
      public KeyFrameServices,
      public HudServices,
      public ViewManipulatorServices,
      public AnaglyphServices,
      public MaskExportServices,
      public CombinedReaderServices,
      public VirtualDisplayServices,
      public CaptureServices,
      public VoiceCommandServices,
      public CoordinateToolServices,
      public CountingToolServices,
      public AnnotationToolServices,
      public SWCToolServices,
      public TransformationToolServices,
      public LocomotionServices,
      public RoiToolServices,
      public NarratorToolServices,
      public MultiplayerToolServices,
      public VoiceRecorderToolServices,
      public LabelToolServices,
      public ExerciseCreatorToolServices,
      public DroneDirectorToolServices,
      public CameraToolServices,
      public KeyFrameToolServices,
      public BlockSelectorToolServices,
      public ProofreadToolServices,
      public OnionTrackerToolServices,
      public VRSelectorServices,
      public WristwatchServices,
      public FlipMenuServices,
      public TabletServices
#endif
{
public:
    // The dots per inch go to the two virtual displays only.
    Core(glm::ivec2 dpi, bool hasWindow = true, bool torchMode = false);
    // The nine data libraries and a card manager, nothing else (for hosts).
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Projects. SetProject deletes both open projects, then makes the given one the
    // main project; SetAttachedProject replaces (deletes) the attached one only.
    void SetProject(BaseProject* project) override;
    void SetAttachedProject(VoxelProject* project) override;
    void CloseProjects() override;
    bool HasAttachedProject() const override { return m_attachedProject != nullptr; }
    BaseProject* GetProject() const override { return m_project; }
    VoxelProject* GetAttachedProject() const override { return m_attachedProject; }
    // The attached project when it is marked current, else the main project as a
    // volume project, else null.
    VoxelProject* GetCurrentProject() const override;
    // The attached project when it is not current, else the main project as a
    // volume project, else null.
    VoxelProject* GetPreviousProject() const;
    // The current project is the main one and the attached project is bound to it.
    bool HasBoundProject() const override;
    // Makes the main project current and binds the attached one to it again.
    void ResetProjectSelection() const override;

    // Reads "fonts/fonts.xml" into the text engine.
    void LoadFontStyles() override;
    void ShowText(const std::string& text, int durationMs) override;
#ifndef SWIG
    // The menu state machine's question prompt; false without one or while another shows.
    bool ShowPrompt(const std::string& label, const std::string& title, const std::string& option1,
                    const std::string& option2, const std::string& option3,
                    std::function<void()> callable1, std::function<void()> callable2,
                    std::function<void()> callable3) override;
#endif

    // Replaces the preview source without deleting the one before.
    void SetPreview(Preview* preview)
    {
        m_preview = preview;
    }
    Preview* GetPreview() const override
    {
        return m_preview;
    }

    void SetCloseVeltrinFromLayoutManagerCallback(CSharpCallback* callback)
    {
        m_closeCallback = callback;
    }
    // Calls the host's close callback; nothing without one.
    void CloseVeltrinFromLayoutManager();

    void InjectHWND(void* hwnd)
    {
        m_hwnd = hwnd;
    }
    void* GetHWND() const
    {
        return m_hwnd;
    }
    void SetVRamSizeGLint(int32_t query)
    {
        m_vramSizeGLint = query;
    }
    int32_t GetVRamSizeGLint() const
    {
        return m_vramSizeGLint;
    }
    void SetBuildNumber(int32_t buildNumber)
    {
        m_buildNumber = buildNumber;
    }
    int32_t GetBuildNumber() const
    {
        return m_buildNumber;
    }
    void SetTorchMode(bool torchMode)
    {
        m_torchMode = torchMode;
    }
    bool GetTorchMode() const override
    {
        return m_torchMode;
    }

    Qe::EventManager* GetEventManager() const override
    {
        return m_eventManager;
    }
    InputManager* GetInputManager() const override
    {
        return m_inputManager;
    }
    GeometryRenderer* GetGeometryRenderer() const override
    {
        return m_geometryRenderer;
    }
    UserGeometrySync* GetUserGeometrySync() const
    {
        return m_userGeometrySync;
    }
    // What the sync reads of the session (the multiplayer client, the narration player and
    // the world state).
    UserGeometrySession* GetUserGeometrySession() const
    {
        return m_userGeometrySession;
    }
    VirtualDisplay* GetVirtualDisplay() const override
    {
        return m_virtualDisplay;
    }
    ObjectScene* GetObjectScene() const override
    {
        return m_objectScene;
    }
    MenuStateMachine* GetMenuStateMachine() const override
    {
        return m_menuStateMachine;
    }
    Qe::IMaterialFactory* GetMaterialFactory() const
    {
        return m_materialFactory;
    }
    Qe::VRWorldTransform* GetVRWorldTransform() const override
    {
        return m_vrWorldTransform;
    }
    RoomManager* GetRoom() const override
    {
        return m_room;
    }
    TesseryRelay* GetTesseryRelay() const
    {
        return m_tesseryRelay;
    }
    UserAuthenticator* GetUserAuthenticator() const override
    {
        return m_userAuthenticator;
    }
    LabelTextureFactory* GetLabelTextureFactory() const override
    {
        return m_labelTextureFactory;
    }
    VoiceCmd::VoiceCommandManager* GetVoiceCommandManager() const override
    {
        return m_voiceCommandManager;
    }
    VolumeLibrary* GetVolumeLibrary() const override
    {
        return m_volumeLibrary;
    }
    SupplementalLibrary* GetSupplementalLibrary() const override
    {
        return m_supplementalLibrary;
    }
    NarrationLibrary* GetNarrationLibrary() const override
    {
        return m_narrationLibrary;
    }
    PresentationLibrary* GetPresentationLibrary() const override
    {
        return m_presentationLibrary;
    }
    PythonScriptLibrary* GetPythonScriptLibrary() const
    {
        return m_pythonScriptLibrary;
    }
    TeleprompterScriptLibrary* GetTeleprompterScriptLibrary() const
    {
        return m_teleprompterScriptLibrary;
    }
    ShaderSettingLibrary* GetShaderSettingLibrary() const
    {
        return m_shaderSettingLibrary;
    }
    SupplementalFileManager* GetSupplementalFileManager() const override
    {
        return m_supplementalFileManager;
    }
    CardManager* GetCardManager() const override
    {
        return m_cardManager;
    }
    Qe::Camera* GetCamera() const override
    {
        return m_camera;
    }
    KeyFrameManager* GetKeyFrameManager() const override
    {
        return m_keyFrameManager;
    }
    KeyFrameManager* GetToolKeyFrames() const override
    {
        return m_keyFrameManager;
    }
    VRSelector* GetVRSelector() const override
    {
        return m_vrSelector;
    }
    int32_t GetVRSelectorState() const override;
    bool TrySetVRBackEnd(int32_t state) override;
    bool RunCellFinding(VoxelProject& project, int32_t channel) override;
    MonitorLaser* GetMonitorLaser() const
    {
        return m_monitorLaser;
    }
    ScreenSaver* GetScreenSaver() const override
    {
        return m_screenSaver;
    }
    bool GetIsScreenSaverOn() const override;
    CaptureManager* GetCaptureManager() const override
    {
        return m_captureManager;
    }
    DroneCamera* GetDroneCamera() const override
    {
        return m_droneCamera;
    }
    Teleprompter* GetTeleprompter() const override
    {
        return m_teleprompter;
    }
    MultiplayerServer* GetLocalServer() const
    {
        return m_localServer;
    }
    MultiplayerClient* GetMultiplayerClient() const override
    {
        return m_multiplayerClient;
    }
    AudioScene* GetAudioScene() const override
    {
        return m_audioScene;
    }
    NarrationPlayer* GetNarrationPlayer() const override
    {
        return m_narrationPlayer;
    }
    StateSync::WorldState* GetWorldState() const override
    {
        return m_worldState;
    }
    Tablet* GetTablet() const override
    {
        return m_tablet;
    }
#ifndef SWIG
    // The tablet's view of the current project and the room TV.
    int GetTabletChannelCount() const override;
    glm::ivec2 GetTabletColocChannels() const override;
    void SetTabletColocChannel(int index, int channel) override;
    void CalculateTabletColoc() override;
    void ResetRoomDisplayForTablet() override;
    void ShowOnRoomDisplay(const Raster& picture) override;
#endif
    ServerSecretaryRelay* GetServerSecretaryRelay() const
    {
        return m_serverSecretaryRelay;
    }
    Wristwatch* GetWristwatch() const
    {
        return m_wristwatch;
    }
    FlipMenu* GetFlipMenu() const override
    {
        return m_flipMenu;
    }
    PresentationManager* GetPresentationManager() const override
    {
        return m_presentationManager;
    }
    ConfettiManager* GetConfettiManager() const override
    {
        return m_confettiManager;
    }
    AudioRecorder* GetAudioRecorder() const override
    {
        return m_audioRecorder;
    }
    // What an audio player hands the application (the sound of a captured video).
    AudioPlayerServices* GetAudioPlayerServices() const;
    WaveWriter* GetWaveWriter() const
    {
        return m_waveWriter;
    }
    HUD* GetHUD() const override
    {
        return m_hud;
    }
    DDEHandler* GetDDEHandler() const
    {
        return m_ddeHandler;
    }
    Podium* GetPodium() const override
    {
        return m_podium;
    }
    ViewDataSupplier* GetViewDataSupplier() const
    {
        return m_viewDataSupplier;
    }
    ImageRender* GetImageRender() const
    {
        return m_imageRender;
    }
    ImageArc* GetImageArc() const
    {
        return m_imageArc;
    }
    PresentationsDataSupplier* GetPresentationsDataSupplier() const
    {
        return m_presentationsDataSupplier;
    }
    NNGListener* GetNNGListener() const
    {
        return m_nngListener;
    }
    // What the command channel's commands reach of the application; null without a window.
    IPCServices* GetIPCServices() const;
    AvatarManager* GetAvatarManager() const override
    {
        return m_avatarManager;
    }
    PrimativeMeshRenderer* GetInstancedMeshRenderer() const override
    {
        return m_instancedMeshRenderer;
    }
    // The virtual display closed its tool list: the menu state machine follows.
    void OnToolListClosed() override;
    // Whether a headset shows the virtual display (else the desktop window does).
    bool IsHeadsetInUse() const override;
    ConfirmationPrompt* GetConfirmationPrompt() const override
    {
        return m_confirmationPrompt;
    }
    VoicePrompt* GetVoicePrompt() const override
    {
        return m_voicePrompt;
    }
    MaskOctreeRasterExtractor* GetMaskOctreeExtractor() const override
    {
        return m_maskOctreeExtractor;
    }
    S3Handler* GetS3Handler() const override
    {
        return m_s3Handler;
    }
    EC2Handler* GetEC2Handler() const
    {
        return m_ec2Handler;
    }
    SSMHandler* GetSSMHandler() const
    {
        return m_ssmHandler;
    }
    LearningModuleState* GetLearningModuleState() const override
    {
        return m_learningModuleState;
    }
    // What the exercises, the runner and the recorder call of the application.
    ExerciseServices* GetExerciseServices() const;
    LearningModuleRecorderState* GetLearningModuleRecorderState() const override
    {
        return m_learningModuleRecorderState;
    }
    CloudXRConcierge* GetCloudXRConcierge() const override
    {
        return m_cloudXRConcierge;
    }
    WhisperRunner* GetWhisperRunner() const
    {
        return m_whisperRunner;
    }
    MP4Decoder* GetMP4Decoder() const
    {
        return m_mp4Decoder;
    }
    QuestionLibrary* GetQuestionLibrary() const
    {
        return m_questionLibrary;
    }
    ExerciseLibrary* GetExerciseLibrary() const
    {
        return m_exerciseLibrary;
    }
    ClassroomFileSync* GetClassroomFileSync() const
    {
        return m_classroomFileSync;
    }

#ifndef SWIG
    // What the capture asks of the open projects and the menus (CaptureServices).
    bool IsCaptureContentLoading() const override;
    void SetCaptureFullResolution(bool on) override;
    void ShowCapturePrompt(const std::string& text, float seconds) override;
    void CloseMenusForCapture() override;
    // What a voice command hands the render schemes (VoiceCommandServices).
    RenderSchemesServices* GetRenderSchemesServices() override
    {
        return this;
    }
#endif

private:
    void CreateLibraries();

    Qe::EventManager* m_eventManager = nullptr;
    InputManager* m_inputManager = nullptr;
    GeometryRenderer* m_geometryRenderer = nullptr;
    UserGeometrySync* m_userGeometrySync = nullptr;
    // What the sync reads of the session, through the components made after it.
    UserGeometrySession* m_userGeometrySession = nullptr;
    VirtualDisplay* m_virtualDisplay = nullptr;
    // The menu state machine's narrator display.
    VirtualDisplay* m_narratorVirtualDisplay = nullptr;
    ObjectScene* m_objectScene = nullptr;
    MenuStateMachine* m_menuStateMachine = nullptr;
    Qe::IMaterialFactory* m_materialFactory = nullptr;
    Qe::VRWorldTransform* m_vrWorldTransform = nullptr;
    RoomManager* m_room = nullptr;
    CoreRoomServices* m_roomServices = nullptr;
    TesseryRelay* m_tesseryRelay = nullptr;
    UserAuthenticator* m_userAuthenticator = nullptr;
    LabelTextureFactory* m_labelTextureFactory = nullptr;
    BaseProject* m_project = nullptr;
    VoxelProject* m_attachedProject = nullptr;
    VoiceCmd::VoiceCommandManager* m_voiceCommandManager = nullptr;
    VolumeLibrary* m_volumeLibrary = nullptr;
    SupplementalLibrary* m_supplementalLibrary = nullptr;
    NarrationLibrary* m_narrationLibrary = nullptr;
    PresentationLibrary* m_presentationLibrary = nullptr;
    PythonScriptLibrary* m_pythonScriptLibrary = nullptr;
    TeleprompterScriptLibrary* m_teleprompterScriptLibrary = nullptr;
    ShaderSettingLibrary* m_shaderSettingLibrary = nullptr;
    SupplementalFileManager* m_supplementalFileManager = nullptr;
    CardManager* m_cardManager = nullptr;
    Qe::Camera* m_camera = nullptr;
    KeyFrameManager* m_keyFrameManager = nullptr;
    VRSelector* m_vrSelector = nullptr;
    MonitorLaser* m_monitorLaser = nullptr;
    ScreenSaver* m_screenSaver = nullptr;
    CaptureManager* m_captureManager = nullptr;
    DroneCamera* m_droneCamera = nullptr;
    Teleprompter* m_teleprompter = nullptr;
    MultiplayerServer* m_localServer = nullptr;
    MultiplayerClient* m_multiplayerClient = nullptr;
    AudioScene* m_audioScene = nullptr;
    CoreAudioSceneServices* m_audioSceneServices = nullptr;
    CoreSupplementalFileServices* m_supplementalFileServices = nullptr;
    CoreCardServices* m_cardServices = nullptr;
    NarrationPlayer* m_narrationPlayer = nullptr;
    // What the narration player calls of Core.
    CoreNarrationServices* m_narrationServices = nullptr;
    CorePresentationServices* m_presentationServices = nullptr;
    StateSync::WorldState* m_worldState = nullptr;
    Tablet* m_tablet = nullptr;
    ServerSecretaryRelay* m_serverSecretaryRelay = nullptr;
    Wristwatch* m_wristwatch = nullptr;
    FlipMenu* m_flipMenu = nullptr;
    PresentationManager* m_presentationManager = nullptr;
    ConfettiManager* m_confettiManager = nullptr;
    AudioRecorder* m_audioRecorder = nullptr;
    WaveWriter* m_waveWriter = nullptr;
    HUD* m_hud = nullptr;
    DDEHandler* m_ddeHandler = nullptr;
    CoreLaunchServices* m_launchServices = nullptr;
    Podium* m_podium = nullptr;
    ViewDataSupplier* m_viewDataSupplier = nullptr;
    ImageRender* m_imageRender = nullptr;
    ImageArc* m_imageArc = nullptr;
    Preview* m_preview = nullptr;
    PresentationsDataSupplier* m_presentationsDataSupplier = nullptr;
    NNGListener* m_nngListener = nullptr;
    CoreIPCServices* m_ipcServices = nullptr;
    AvatarManager* m_avatarManager = nullptr;
    CoreAvatarServices* m_avatarServices = nullptr;
    PrimativeMeshRenderer* m_instancedMeshRenderer = nullptr;
    ConfirmationPrompt* m_confirmationPrompt = nullptr;
    VoicePrompt* m_voicePrompt = nullptr;
    CoreVoicePromptServices* m_voicePromptServices = nullptr;
    CoreScreenSaverServices* m_screenSaverServices = nullptr;
    CoreTeleprompterServices* m_teleprompterServices = nullptr;
    CoreStudioServices* m_studioServices = nullptr;
    MaskOctreeRasterExtractor* m_maskOctreeExtractor = nullptr;
    S3Handler* m_s3Handler = nullptr;
    EC2Handler* m_ec2Handler = nullptr;
    SSMHandler* m_ssmHandler = nullptr;
    LearningModuleState* m_learningModuleState = nullptr;
    LearningModuleRecorderState* m_learningModuleRecorderState = nullptr;
    CoreExerciseServices* m_exerciseServices = nullptr;
    CloudXRConcierge* m_cloudXRConcierge = nullptr;
    CSharpCallback* m_closeCallback = nullptr;
    WhisperRunner* m_whisperRunner = nullptr;
    MP4Decoder* m_mp4Decoder = nullptr;
    QuestionLibrary* m_questionLibrary = nullptr;
    ExerciseLibrary* m_exerciseLibrary = nullptr;
    ClassroomFileSync* m_classroomFileSync = nullptr;
    void* m_hwnd = nullptr;
    int32_t m_vramSizeGLint = 0;
    int32_t m_buildNumber = 0;
    bool m_torchMode = false;
};
