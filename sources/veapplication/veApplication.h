#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "platform/CloudSdk.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qescene/FxaaFilter.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/ScreenBufferSizes.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AboutJSONParser;
class Core;
class MultiplayerServer;
class RenderQueue;
class CoreToolchainHost;
class Toolchain;
class UsageReporter;
class VersionChecker;
class VRSelector;
struct ServerInfo;
namespace Qe
{
class CameraFreeFlightController;
class CameraOrbitController;
} // namespace Qe
namespace VoiceCmd
{
class VoiceCommandManager;
}

// The application object: owns Core and the few objects beside it (render targets,
// view manipulators, version checker, usage reporter, the shared tool chain, the
// scene render queue, the FXAA pass, the about data), initialises the whole engine
// in one fixed order, answers input events and frees everything in order. The
// execution driver embeds one and calls SetupFileSystem, SetTorchMode, SetDPI,
// SetHasGlfw, Init and InjectHWND in that order, then Update and DrawAll each frame,
// and Free at the end. Everything runs on the thread that owns the window.
class VE_API veApplication
{
public:
    veApplication();
    // Calls Free (which only logs when the application is freed already).
    ~veApplication();
    // It owns Core and its components through plain pointers: a copy would free
    // them twice.
    veApplication(const veApplication&) = delete;
    veApplication& operator=(const veApplication&) = delete;

    // Mounts the resource archive, reads the build information, loads the
    // configuration and points the shader, GUI and texture loaders at their folders.
    void SetupFileSystem();
    // Initialises the engine; the window-dependent part only after SetHasGlfw(true).
    // Returns 0.
    int Init();
    // Releases everything Init made; a second call only logs.
    void Free();
    // Back to the state of a new object after Free (the driver's reset after exit).
    void ResetAfterFree();

    // One frame's update and drawing, given the time step in seconds.
    void Update(float dt);
    void DrawAll();
    // What a frame leaves behind for one frame only (the application's immediate
    // geometry, the marker spheres, the slices and drawings of the frame): DrawAll
    // empties it after drawing, the driver after a frame it does not draw.
    void ClearFrameGeometry();
    // After each frame, drawn or not: what a host then does to the camera, until the next
    // frame, is the host's view and is kept.
    void EndFrame();
    // While the window is hidden no frame is drawn: the pictures the capture service was
    // asked for (a card, the start screen's picture) are rendered off screen all the same.
    // A movie export waits for the window, as its frames follow the drawn ones.
    void RenderPendingCaptures();

    // Closes the open projects and resets the menus and, unless a narration or a
    // presentation plays, the camera.
    void CloseOpenedProject();
    // Registers the project file (and a second volume) in the volume library under its
    // file stem and asks for it to open at the start of a later frame. False, with the
    // reason logged, when a path is not a project file.
    bool OpenProjectByPath(const std::string& path, const std::string& secondPath = std::string(),
                           bool placeholder = false);
    // Closes the projects and shows the project list.
    void OpenProjectList();
    void OpenHelpMenu();

    // The skybox of an off-screen picture: the user's setting "skyboxID".
    static constexpr int32_t kSkyboxOfTheSettings = -2147483647 - 1;

    // The scene rendered into an image of the given size that stays in memory: RGB8
    // (RGBA8 with alpha), rows padded to 4 bytes, the bottom row first. With alpha the sky
    // is not drawn: where nothing lies the picture is transparent (alpha 0) and a volume's
    // pixels carry its coverage. An empty raster, with the reason logged, for a size of
    // zero or beyond what the GL driver can hold.
    // skyboxId chooses the sky of this picture alone, as the setting counts (0-7 a sky, -1
    // none: a dark room, -2 the green screen), without touching the setting.
    // Taken between frames (by a host), the picture prepares what a drawn frame would (the
    // GUI panels, the HUD's billboards, the camera of the window's view), so that it is
    // the same whether or not the window is shown.
    Raster OffScreenRender(glm::ivec2 size, bool withAlpha = false, float fovY = 60.0f,
                           int32_t skyboxId = kSkyboxOfTheSettings);
    // A 360-degree equirectangular panorama around the camera from six square renders:
    // RGB8, 4 f x 2 f pixels with f = size.x / 4. Empty (logged) when f is zero.
    Raster OffScreenRenderMonoVR(glm::ivec2 size, bool withAlpha = false);
    // Two panoramas from eyes 6.4 cm apart, the first above the second: RGB8, 4 f high
    // and 4 f wide (2 f for the half sphere of "videoCaptureMode" "Stereo 180") with
    // f = size.y / 4. Empty (logged) when f is zero.
    Raster OffScreenRenderStereoVR(glm::ivec2 size, bool withAlpha = false);
    // The room from (0, 0, 1.5) as six 512 x 512 TGA files in the working folder.
    // Returns false (logged) when a file cannot be written.
    bool GenerateCubeMap();
    // The frustum tangents of the view being drawn.
    void SetFOV(float left, float right, float up, float down);
    // Multiplayer servers on the local network (waits 300 ms for answers).
    std::vector<ServerInfo> DiscoverLocalServers();

    Core& GetCore() { return *m_core; }
    // The tools of both hands; empty before a windowed Init.
    std::shared_ptr<Toolchain> GetToolchain() const { return m_toolchain; }
    // Null while not initialised and after Free.
    Core* GetCorePtr() const { return m_core; }
    Qe::CameraFreeFlightController* GetCameraController() const { return m_cameraController; }
    Qe::CameraOrbitController* GetProjectManipulator() const { return m_projectManipulator; }
    AboutJSONParser* GetAboutJSONParser() const { return m_aboutJSONParser; }
    VersionChecker* GetVersionChecker() const { return m_versionChecker; }
    UsageReporter* GetUsageReporter() const { return m_usageReporter; }
    MultiplayerServer* GetLocalServer() const;
    RenderQueue* GetRenderQueue() const { return m_renderQueue; }
    std::string GetBuildNumber() const { return m_buildNumber; }
    std::string GetGitDescribe() const { return m_gitDescribe; }
    bool GetHasGlfw() const { return m_hasGlfw; }
    void SetHasGlfw(bool hasGlfw) { m_hasGlfw = hasGlfw; }
    bool GetTorchMode() const { return m_torchMode; }
    void SetTorchMode(bool torchMode) { m_torchMode = torchMode; }
    void SetDPI(int dpiX, int dpiY);
    glm::ivec2 GetDPI() const { return glm::ivec2(m_dpiX, m_dpiY); }
    void InjectHWND(void* hwnd);
    void* GetHWND() const { return m_hwnd; }
    int GetSwapInterval() const { return 1; }
    // The desktop window and framebuffer sizes, kept for drawing.
    void SetScreenViewportSize(const Qe::ScreenBufferSizes& sizes);
    const Qe::ScreenBufferSizes& GetScreenViewportSize() const { return m_screenSizes; }
    // The size of the view being drawn.
    void SetVRViewportSize(const Qe::ScreenBufferSizes& sizes);
    const Qe::ScreenBufferSizes& GetVRViewportSize() const { return m_vrSizes; }

    // Input: the application's own shortcuts first, then every receiver of the event's
    // type registered with the event manager (all channels).
    void OnKeyPressed(const Qe::BasicEvents::OnKeyEvent& event);
    void OnCharEvent(const Qe::BasicEvents::OnCharEvent& event);
    void OnJoystickMove(const Qe::BasicEvents::OnJoystickMoveEvent& event);
    void OnMouseMove(const Qe::BasicEvents::OnMouseMoveEvent& event);
    void OnMousePressed(const Qe::BasicEvents::OnMouseButtonEvent& event);
    void OnScrollEvent(const Qe::BasicEvents::OnScrollEvent& event);
    // Id 100 (Alt+P) opens the profiler window; other ids are ignored.
    void OnHotKey(int32_t id);
    void OnIconifyEvent(bool iconified) { m_isIconified = iconified; }
    bool GetIsIconified() const { return m_isIconified; }
    // The window was brought to the front.
    void OnShow();
    // The cursor in normalised window coordinates, from the last mouse move.
    glm::vec2 GetCursorPosition() const { return m_cursorPosition; }

    // Level 0 of the bound 2-D texture, read as RGBA8 (alpha) or RGB8 bytes; the
    // caller binds the texture and passes its exact size.
    virtual Raster GrabScreen(glm::ivec2 size, bool alpha);

    // Shows or hides the VR room and tells the other participants.
    void ToggleVisibleRoom();

    // The default seat of the viewer in the room.
    static const glm::vec3 kDefaultSeatPosition;

    // The canvas of aspect 3:2 that the room's TV shows an image of width x height in,
    // and where the image sits on it.
    struct TvCanvas
    {
        glm::ivec2 size;
        glm::ivec2 offset;
    };
    static TvCanvas FitTvCanvas(int width, int height);
    // The frame size of a key-frame video capture from the settings
    // "videoCaptureMode" and "videoCaptureResolution".
    static glm::ivec2 CaptureFrameSize(const std::string& mode, int resolution);
    // The "BUILD: " and "GIT_DESCRIBE: " values of the build information text.
    static void ParseBuildInfo(const std::string& text, std::string& buildNumber,
                               std::string& gitDescribe);
    // The number Core carries for a build string: 0 for "local", else its decimal prefix.
    static int32_t BuildNumberValue(const std::string& buildNumber);

private:
    void FollowSharedProject();
    void SynchroniseTransforms();
    void ListParticipants(int32_t ownSlot);
    void AlignToDroneCamera();
    // Draws one view of the scene into the bound framebuffer; target is the depth
    // texture of that framebuffer, which the volume renderer reads.
    void NonGUIDraw(int32_t target, bool multisample, bool primary, bool offscreen,
                    bool captureView, float fovY);
    void NonGUIDrawCamera(bool offscreen, bool captureView, float fovY, bool thumbnail,
                          glm::mat4& savedModel, glm::vec3& savedForward);
    void DrawParticipants(bool captureView);
    void PreDrawGUI();
    void DrawGUI(bool drawMenus, bool ignored = false);
    void DrawDebugGUI();
    void DrawMonitorOnly();
    void DrawPostProcessing(bool ignored = false);
    void ResetCameraTransformation();
    void SetCameraTransformation(const glm::vec3& translation, const glm::vec3& direction);
    void SetCameraTransformation(const glm::vec3& translation, const glm::quat& orientation);
    void StartKeyFrameCapture();
    void ToggleDemoMode();
    void ShowRoomPicture();
    void AddRoomCameraKeyFrames();

    // Held so that Free can release their GL objects while the context is current.
    std::optional<Qe::FBO> m_offScreenFbo;
    std::optional<Qe::FBO> m_offScreenResolveFbo;
    std::optional<Qe::FBO> m_fbo;
    void* m_hwnd = nullptr;
    Qe::CameraFreeFlightController* m_cameraController = nullptr;
    Qe::CameraOrbitController* m_projectManipulator = nullptr;
    bool m_inputConsumed = false;
    glm::vec2 m_cursorPosition{0.0f};
    Qe::ScreenBufferSizes m_vrSizes;
    Qe::ScreenBufferSizes m_screenSizes;
    VersionChecker* m_versionChecker = nullptr;
    UsageReporter* m_usageReporter = nullptr;
    VoiceCmd::VoiceCommandManager* m_voiceCommandManager = nullptr;
    int32_t m_dpiX = 0;
    int32_t m_dpiY = 0;
    VRSelector* m_vrSelector = nullptr;
    std::shared_ptr<Toolchain> m_toolchain;
    // What the tool chain is given of Core; outlives it.
    std::unique_ptr<CoreToolchainHost> m_toolchainHost;
    RenderQueue* m_renderQueue = nullptr;
    Core* m_core = nullptr;
    bool m_isIconified = false;
    bool m_hasGlfw = false;
    bool m_torchMode = false;
    AboutJSONParser* m_aboutJSONParser = nullptr;
    std::string m_buildNumber;
    std::string m_gitDescribe;
    int32_t m_lastMultiplayerMode = 1;
    int32_t m_lastUserId = -1;
    // Makes the first drawn view treat the skybox as changed.
    int32_t m_lastSkyboxId = INT32_MIN;
    // An off-screen render with alpha is under way: the sky is left out, so that what
    // nothing covers stays transparent.
    bool m_transparentBackground = false;
    // The sky of the off-screen picture being drawn, or kSkyboxOfTheSettings.
    int32_t m_pictureSkyboxId = kSkyboxOfTheSettings;
    // Set while DrawAll draws a frame: off-screen pictures taken then (captures) find the
    // frame's GUI and geometry prepared.
    bool m_drawingFrame = false;
    glm::mat4 m_smoothedHeadMatrix{1.0f};
    // The room pose of the headset eye being drawn (set per eye by the draw loop); the
    // tracked camera looks from it.
    glm::mat4 m_eyeInRoom{1.0f};
    bool m_hasEyePose = false;
    glm::vec3 m_smoothedHeadPosition{0.0f};
    glm::mat4 m_lastDroneAlignment{1.0f};
    Platform::CloudSdkOptions m_awsOptions;
    bool m_cloudSdkStarted = false;
    std::unique_ptr<FxaaFilter> m_fxaa;
};
