#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The Oculus runtime as its client shim offers it: sessions, texture swap chains and
// the mirror texture (OpenGL), tracking state, controller input and frame submission,
// reached only through this interface. No runtime ships for this platform: the default
// implementation fails at ovr_Initialize and ovr_Create and says so; SetOculusRuntime
// installs another one (a binding to a runtime, or a test double).
//
// The runtime's conventions hold: tracking space is right-handed, y-up, in metres; eye 0
// is the left eye; swap-chain and mirror images are GL textures the runtime creates in
// the current context. Results below 0 are failures. Implementations throw nothing and
// are called on the thread that owns the GL context.
namespace Platform
{
using OculusResult = int32_t;
constexpr OculusResult kOculusSuccess = 0;
constexpr OculusResult kOculusErrorNotAvailable = -3000;
inline bool OculusFailed(OculusResult result)
{
    return result < 0;
}

// Handles the runtime hands out; null when none.
struct OculusSessionRecord;
using OculusSession = OculusSessionRecord*;
struct OculusSwapChainRecord;
using OculusTextureSwapChain = OculusSwapChainRecord*;
struct OculusMirrorRecord;
using OculusMirrorTexture = OculusMirrorRecord*;

struct OculusVector2f
{
    float x = 0.0f, y = 0.0f;
};
struct OculusVector3f
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct OculusQuatf
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
struct OculusPosef
{
    OculusQuatf orientation;
    OculusVector3f position;
};
struct OculusSizei
{
    int32_t w = 0, h = 0;
};
struct OculusRecti
{
    int32_t x = 0, y = 0, w = 0, h = 0;
};
// Tangents of the half-angles of a field of view, all positive for a view around its axis.
struct OculusFovPort
{
    float upTan = 0.0f, downTan = 0.0f, leftTan = 0.0f, rightTan = 0.0f;
};

enum class OculusHmdType : int32_t
{
    None = 0, // any other value is a headset
};

struct OculusHmdDesc
{
    int32_t type = 0;
    std::string productName;
    std::string manufacturer;
    OculusFovPort defaultEyeFov[2];
    float displayRefreshRate = 0.0f;
};

struct OculusEyeRenderDesc
{
    int32_t eye = 0;
    OculusFovPort fov;
    // Head space to this eye.
    OculusPosef hmdToEyePose;
};

enum class OculusTextureType : int32_t
{
    Texture2D = 0,
};
enum class OculusTextureFormat : int32_t
{
    R8G8B8A8_UNORM_SRGB = 5,
};

struct OculusTextureSwapChainDesc
{
    OculusTextureType type = OculusTextureType::Texture2D;
    OculusTextureFormat format = OculusTextureFormat::R8G8B8A8_UNORM_SRGB;
    int32_t arraySize = 1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 1;
    int32_t sampleCount = 1;
    bool staticImage = false;
};

enum class OculusMirrorOptions : int32_t
{
    Default = 0, // both eyes
    LeftEyeOnly = 2,
};

struct OculusMirrorTextureDesc
{
    OculusTextureFormat format = OculusTextureFormat::R8G8B8A8_UNORM_SRGB;
    int32_t width = 0;
    int32_t height = 0;
    OculusMirrorOptions mirrorOptions = OculusMirrorOptions::Default;
};

struct OculusErrorInfo
{
    OculusResult result = kOculusSuccess;
    std::string errorString;
};

// Status bits of a tracked pose.
constexpr uint32_t kOculusStatusOrientationTracked = 0x1;
constexpr uint32_t kOculusStatusPositionTracked = 0x2;

struct OculusTrackingState
{
    OculusPosef headPose;
    // Index 0 the left hand, 1 the right hand.
    OculusPosef handPoses[2];
    uint32_t handStatusFlags[2] = {0, 0};
};

enum class OculusControllerType : uint32_t
{
    LTouch = 1,
    RTouch = 2,
};

// Bits of OculusInputState::buttons.
constexpr uint32_t kOculusButtonA = 0x00000001;
constexpr uint32_t kOculusButtonB = 0x00000002;
constexpr uint32_t kOculusButtonRThumb = 0x00000004;
constexpr uint32_t kOculusButtonX = 0x00000100;
constexpr uint32_t kOculusButtonY = 0x00000200;
constexpr uint32_t kOculusButtonLThumb = 0x00000400;
constexpr uint32_t kOculusButtonEnter = 0x00100000;
// Bits of OculusInputState::touches.
constexpr uint32_t kOculusTouchA = 0x00000001;
constexpr uint32_t kOculusTouchB = 0x00000002;
constexpr uint32_t kOculusTouchRThumb = 0x00000004;
constexpr uint32_t kOculusTouchRIndexTrigger = 0x00000010;
constexpr uint32_t kOculusTouchX = 0x00000100;
constexpr uint32_t kOculusTouchY = 0x00000200;
constexpr uint32_t kOculusTouchLThumb = 0x00000400;
constexpr uint32_t kOculusTouchLIndexTrigger = 0x00001000;

// One controller's input; the arrays hold the left hand at 0 and the right hand at 1.
struct OculusInputState
{
    double timeInSeconds = 0.0;
    uint32_t buttons = 0;
    uint32_t touches = 0;
    float indexTrigger[2] = {0.0f, 0.0f};
    float handTrigger[2] = {0.0f, 0.0f};
    OculusVector2f thumbstick[2];
};

struct OculusSessionStatus
{
    bool hmdPresent = false;
    bool hmdMounted = false;
};

// Flags of a layer.
constexpr uint32_t kOculusLayerFlagHighQuality = 0x01;
constexpr uint32_t kOculusLayerFlagTextureOriginAtBottomLeft = 0x02;

enum class OculusLayerType : int32_t
{
    EyeFov = 1,
};

// One stereo layer: each eye's swap chain (its last committed image), the part of it
// to show, its field of view and the pose it was rendered from.
struct OculusLayerEyeFov
{
    OculusLayerType type = OculusLayerType::EyeFov;
    uint32_t flags = 0;
    OculusTextureSwapChain colorTexture[2] = {nullptr, nullptr};
    OculusRecti viewport[2];
    OculusFovPort fov[2];
    OculusPosef renderPose[2];
    double sensorSampleTime = 0.0;
};

struct OculusViewScaleDesc
{
    OculusPosef hmdToEyePose[2];
    float hmdSpaceToWorldScaleInMeters = 1.0f;
};

class OculusRuntime
{
public:
    virtual ~OculusRuntime() = default;

    // Loads and starts the runtime.
    virtual OculusResult ovr_Initialize() = 0;
    virtual void ovr_Shutdown() = 0;
    virtual OculusResult ovr_Create(OculusSession& session) = 0;
    virtual void ovr_Destroy(OculusSession session) = 0;
    // With a null session: whether a headset is attached (type not None).
    virtual OculusHmdDesc ovr_GetHmdDesc(OculusSession session) = 0;
    virtual OculusSizei ovr_GetFovTextureSize(OculusSession session, int32_t eye,
                                              const OculusFovPort& fov,
                                              float pixelsPerDisplayPixel) = 0;
    virtual OculusEyeRenderDesc ovr_GetRenderDesc2(OculusSession session, int32_t eye,
                                                   const OculusFovPort& fov) = 0;

    virtual OculusResult ovr_CreateTextureSwapChainGL(OculusSession session,
                                                      const OculusTextureSwapChainDesc& desc,
                                                      OculusTextureSwapChain& chain) = 0;
    virtual OculusResult ovr_GetTextureSwapChainLength(OculusSession session,
                                                       OculusTextureSwapChain chain,
                                                       int32_t& length) = 0;
    virtual OculusResult ovr_GetTextureSwapChainBufferGL(OculusSession session,
                                                         OculusTextureSwapChain chain,
                                                         int32_t index, uint32_t& texture) = 0;
    virtual OculusResult ovr_GetTextureSwapChainCurrentIndex(OculusSession session,
                                                             OculusTextureSwapChain chain,
                                                             int32_t& index) = 0;
    // Makes the current image the chain's latest and moves on to the next image.
    virtual OculusResult ovr_CommitTextureSwapChain(OculusSession session,
                                                    OculusTextureSwapChain chain) = 0;
    virtual void ovr_DestroyTextureSwapChain(OculusSession session,
                                             OculusTextureSwapChain chain) = 0;

    // The mirror image is stored top row first.
    virtual OculusResult ovr_CreateMirrorTextureWithOptionsGL(OculusSession session,
                                                              const OculusMirrorTextureDesc& desc,
                                                              OculusMirrorTexture& mirror) = 0;
    virtual OculusResult ovr_GetMirrorTextureBufferGL(OculusSession session,
                                                      OculusMirrorTexture mirror,
                                                      uint32_t& texture) = 0;
    virtual void ovr_DestroyMirrorTexture(OculusSession session, OculusMirrorTexture mirror) = 0;

    // The last failure's code and text.
    virtual OculusErrorInfo ovr_GetLastErrorInfo() = 0;
    virtual double ovr_GetPredictedDisplayTime(OculusSession session, int64_t frameIndex) = 0;
    virtual double ovr_GetTimeInSeconds() = 0;
    virtual OculusTrackingState ovr_GetTrackingState(OculusSession session, double absTime,
                                                     bool latencyMarker) = 0;
    virtual OculusResult ovr_GetInputState(OculusSession session, OculusControllerType controller,
                                           OculusInputState& state) = 0;
    virtual OculusResult ovr_GetSessionStatus(OculusSession session,
                                              OculusSessionStatus& status) = 0;
    virtual OculusResult ovr_SetControllerVibration(OculusSession session,
                                                    OculusControllerType controller,
                                                    float frequency, float amplitude) = 0;
    virtual OculusResult ovr_SubmitFrame2(OculusSession session, int64_t frameIndex,
                                          const OculusViewScaleDesc* viewScale,
                                          const OculusLayerEyeFov* const* layers,
                                          uint32_t layerCount) = 0;
};

// The installed implementation (never null).
std::shared_ptr<OculusRuntime> GetOculusRuntime();
// Installs `runtime` for every later session; null brings the default back. Returns the
// implementation installed before.
std::shared_ptr<OculusRuntime> SetOculusRuntime(std::shared_ptr<OculusRuntime> runtime);
} // namespace Platform
