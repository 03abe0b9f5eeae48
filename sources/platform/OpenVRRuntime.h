#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The OpenVR runtime: the imports of its loader library and the parts of its system
// and compositor interfaces the engine calls, reached only through this interface. No
// runtime ships for this platform: the default implementation fails to initialise and
// says so; SetOpenVRRuntime installs another one (a binding to a runtime, or a test
// double).
//
// The runtime's conventions hold: tracking space is right-handed, y-up, in metres;
// matrices are 3 x 4, row-major (rotation, then translation in the last column);
// devices are numbered 0 to kOpenVRMaxDevices - 1 and the headset is device 0.
// Implementations throw nothing and are called on one thread (the one that owns the
// GL context); the system and compositor they hand out stay valid until
// VR_ShutdownInternal.
namespace Platform
{
constexpr uint32_t kOpenVRMaxDevices = 64;
constexpr uint32_t kOpenVRInvalidDevice = 0xFFFFFFFFu;
constexpr uint32_t kOpenVRAxisCount = 5;

// The interface versions the engine is written against.
constexpr const char* kOpenVRSystemVersion = "IVRSystem_019";
constexpr const char* kOpenVRCompositorVersion = "IVRCompositor_022";

// Initialisation errors: 0 none, otherwise the runtime's code.
using OpenVRInitError = int32_t;
constexpr OpenVRInitError kOpenVRInitNone = 0;
constexpr OpenVRInitError kOpenVRInitInstallationNotFound = 100;
constexpr OpenVRInitError kOpenVRInitInterfaceNotFound = 105;

// Compositor and property errors: 0 none.
using OpenVRCompositorError = int32_t;
using OpenVRPropertyError = int32_t;

enum class OpenVRApplicationType : int32_t
{
    Scene = 1,
};

enum class OpenVREye : int32_t
{
    Left = 0,
    Right = 1,
};

enum class OpenVRDeviceClass : int32_t
{
    Invalid = 0,
    Headset = 1,
    Controller = 2,
    GenericTracker = 3,
    TrackingReference = 4,
    DisplayRedirect = 5,
};

enum class OpenVRControllerRole : int32_t
{
    Invalid = 0,
    LeftHand = 1,
    RightHand = 2,
};

enum class OpenVRTrackingUniverse : int32_t
{
    Seated = 0,
    Standing = 1,
    RawAndUncalibrated = 2,
};

// The device properties the engine reads.
enum class OpenVRProperty : int32_t
{
    ModelNumber = 1001,        // string
    RenderModelName = 1003,    // string
    ManufacturerName = 1005,   // string
    SupportedButtons = 3001,   // 64-bit mask, bit n = button n
    HeadsetVendorMode = 10100, // 32-bit, vendor-defined
};

// Event types the engine handles; others are passed on and ignored.
enum OpenVREventType : uint32_t
{
    kOpenVREventDeviceActivated = 100,
    kOpenVREventDeviceDeactivated = 101,
    kOpenVREventDeviceUpdated = 102,
    kOpenVREventDeviceRoleChanged = 108,
    kOpenVREventButtonPress = 200,
    kOpenVREventButtonUnpress = 201,
    kOpenVREventButtonTouch = 202,
    kOpenVREventButtonUntouch = 203,
};

struct OpenVRMatrix34
{
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

struct OpenVRDevicePose
{
    OpenVRMatrix34 deviceToAbsoluteTracking;
    bool poseIsValid = false;
    bool deviceIsConnected = false;
};

struct OpenVRAxis
{
    float x = 0.0f;
    float y = 0.0f;
};

// Buttons are bits of the masks: bit n is runtime button n (1 application menu, 2 grip,
// 7 A, 31 proximity sensor, 32 + k the click of axis k).
struct OpenVRControllerState
{
    uint32_t packetNum = 0;
    uint64_t buttonPressed = 0;
    uint64_t buttonTouched = 0;
    OpenVRAxis axis[kOpenVRAxisCount];
};

struct OpenVREvent
{
    uint32_t eventType = 0;
    uint32_t trackedDeviceIndex = kOpenVRInvalidDevice;
    // The runtime button of button events.
    uint32_t button = 0;
};

enum class OpenVRTextureType : int32_t
{
    OpenGL = 1,
};

enum class OpenVRColorSpace : int32_t
{
    Auto = 0,
    Gamma = 1,
    Linear = 2,
};

// An eye image handed to the compositor: for OpenGL the texture's name.
struct OpenVRTexture
{
    uint64_t handle = 0;
    OpenVRTextureType type = OpenVRTextureType::OpenGL;
    OpenVRColorSpace colorSpace = OpenVRColorSpace::Auto;
};

struct OpenVRTextureBounds
{
    float uMin = 0.0f, vMin = 0.0f, uMax = 1.0f, vMax = 1.0f;
};

class OpenVRSystem
{
public:
    virtual ~OpenVRSystem() = default;

    virtual void GetRecommendedRenderTargetSize(uint32_t& width, uint32_t& height) = 0;
    // The eye's frustum at distance 1 as the runtime publishes it, with image y pointing
    // down: left and top are negative for a frustum around the view axis, and `bottom`
    // bounds the upper edge of the picture.
    virtual void GetProjectionRaw(OpenVREye eye, float& left, float& right, float& top,
                                  float& bottom) = 0;
    // Eye space to head space.
    virtual OpenVRMatrix34 GetEyeToHeadTransform(OpenVREye eye) = 0;
    // kOpenVRInvalidDevice when no device has the role.
    virtual uint32_t GetTrackedDeviceIndexForControllerRole(OpenVRControllerRole role) = 0;
    virtual OpenVRDeviceClass GetTrackedDeviceClass(uint32_t device) = 0;
    virtual int32_t GetInt32TrackedDeviceProperty(uint32_t device, OpenVRProperty property,
                                                  OpenVRPropertyError* error) = 0;
    virtual uint64_t GetUint64TrackedDeviceProperty(uint32_t device, OpenVRProperty property,
                                                    OpenVRPropertyError* error) = 0;
    // The bytes the value needs with its terminating zero (0 when the device has no such
    // property); the value and its zero are written to `buffer` when `capacity` holds
    // them. A null buffer with capacity 0 asks for the length only.
    virtual uint32_t GetStringTrackedDeviceProperty(uint32_t device, OpenVRProperty property,
                                                    char* buffer, uint32_t capacity,
                                                    OpenVRPropertyError* error) = 0;
    // The next pending event; false when there is none.
    virtual bool PollNextEvent(OpenVREvent& event) = 0;
    // False when the device has no controller state.
    virtual bool GetControllerState(uint32_t device, OpenVRControllerState& state) = 0;
    virtual void TriggerHapticPulse(uint32_t device, uint32_t axis, uint16_t microseconds) = 0;
};

class OpenVRCompositor
{
public:
    virtual ~OpenVRCompositor() = default;

    virtual OpenVRTrackingUniverse GetTrackingSpace() = 0;
    // Waits for the next frame and fills the poses of devices 0 .. count - 1 for
    // rendering (and, when given, for game logic).
    virtual OpenVRCompositorError WaitGetPoses(OpenVRDevicePose* renderPoses,
                                               uint32_t renderPoseCount,
                                               OpenVRDevicePose* gamePoses,
                                               uint32_t gamePoseCount) = 0;
    // Hands one eye's image to the compositor; the texture is read before the call
    // returns. Null bounds: the whole texture.
    virtual OpenVRCompositorError Submit(OpenVREye eye, const OpenVRTexture& texture,
                                         const OpenVRTextureBounds* bounds) = 0;
};

class OpenVRRuntime
{
public:
    virtual ~OpenVRRuntime() = default;

    // Starts the runtime for an application of the given type; returns the token that
    // VR_GetInitToken reports until the next initialisation. Sets `error` on failure.
    virtual uint32_t VR_InitInternal2(OpenVRInitError& error, OpenVRApplicationType type,
                                      const char* startupInfo) = 0;
    virtual bool VR_IsInterfaceVersionValid(const char* version) = 0;
    // VR_GetGenericInterface for the system and the compositor versions: null, with
    // `error` set, when the runtime does not offer that interface.
    virtual OpenVRSystem* GetSystemInterface(const char* version, OpenVRInitError& error) = 0;
    virtual OpenVRCompositor* GetCompositorInterface(const char* version,
                                                     OpenVRInitError& error) = 0;
    // Changes with every initialisation: interfaces fetched under another token are stale.
    virtual uint32_t VR_GetInitToken() = 0;
    virtual void VR_ShutdownInternal() = 0;
    virtual std::string VR_GetVRInitErrorAsEnglishDescription(OpenVRInitError error) = 0;
};

// The installed implementation (never null).
std::shared_ptr<OpenVRRuntime> GetOpenVRRuntime();
// Installs `runtime` for every later initialisation; null brings the default back.
// Returns the implementation installed before.
std::shared_ptr<OpenVRRuntime> SetOpenVRRuntime(std::shared_ptr<OpenVRRuntime> runtime);
} // namespace Platform
