#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>

namespace StateSync
{
class WorldState;
}

// The decoder of one kind of state message: it knows the body that follows the 32-bit
// code and folds it into a world state. Processors keep no data of their own and live as
// long as the process (StateProcessorRegister holds them), so they are never deleted
// through this interface.
class VE_API IStateProcessor
{
public:
    // The state codes, signed 32-bit integers on the wire: 201-268 fixed-size bodies (but
    // for the counted cut planes), 400 the voice-audio frame, 500-529 bodies with counts or
    // strings, 700 the supplemental image. No other code is valid.
    enum Types : int32_t
    {
        ProjectTransformation = 201,
        AttachedProjectTransformation = 202,
        Cutplanes = 203,
        HeadTransform = 204,
        HandleTransforms = 205,
        ShaderVariant = 206,
        AttachedShaderVariant = 207,
        ShaderRenderID = 208,
        AttachedShaderRenderID = 209,
        ColorMatrix = 210,
        AttachedColorMatrix = 211,
        ColorPalette = 212,
        AttachedColorPalette = 213,
        CountingPointUniqueID = 214,
        ROI = 215,
        MeshTransformation = 216,
        AttachedMeshTransformation = 217,
        UserColors = 218,
        ShouldClearWhiteboard = 219,
        AreMenusOpen = 220,
        SurfaceGlobalOpacity = 221,
        UserEmotions = 222,
        ConfettiBuffer = 223,
        IsRoomOn = 224,
        SkyboxID = 225,
        NarrationState = 226,
        InactiveUsers = 227,
        MutedUsers = 228,
        PartyMode = 229,
        RoiLocked = 230,
        NarrationMenuState = 231,
        NarrationMenuTransform = 232,
        NarrationViewerPosition = 233,
        NarrationViewerLookDirection = 234,
        RoomBrightness = 235,
        UseAutoBrightness = 236,
        MVDTransformation = 237,
        MVDAxisIndex = 238,
        AreLeftRadialMenusOpen = 239,
        AreRightRadialMenusOpen = 240,
        OverlapMasks = 241,
        CutMeshes = 242,
        MeshCutDistance = 243,
        TimepointID = 244,
        AttachedTimepointID = 245,
        IsMoviePlaying = 246,
        IsAttachedMoviePlaying = 247,
        FrameHz = 248,
        AttachedFrameHz = 249,
        MultiTrackingHash = 250,
        FurnitureSettingID = 251,
        ChairCount = 252,
        UserAvatarVersions = 253,
        UserAudioBufferMeans = 254,
        RayCasterTransform = 255,
        IsRayCasterSaved = 256,
        DroneCameraTransform = 257,
        MVDSource = 258,
        IsShowingMasks = 259,
        RightRadialMenuSelection = 260,
        LeftRadialMenuSelection = 261,
        IsMirrorModeEnabled = 262,
        SpinData = 263,
        CutplaneAngleOffset = 264,
        HardwareType = 265,
        UseHighestTagOpacity = 266,
        MenuPanelVisibility = 267,
        IsPassthroughModeEnabled = 268,
        UserAudioBuffer = 400,
        OpenedProject = 500,
        AttachedProject = 501,
        ShaderUniforms = 502,
        AttachedShaderUniforms = 503,
        ToolNames = 504,
        UserGeometry = 505,
        CountingPoints = 506,
        CountingPointColorMap = 507,
        ArrowDecorations = 508,
        BoxDecorations = 509,
        UserNames = 510,
        UserAffiliations = 511,
        WhiteboardStrokes = 512,
        AngleMeasurements = 513,
        LengthMeasurements = 514,
        SurfaceTagOpacities = 515,
        MaskStrokes = 516,
        TransferFunctionColors = 517,
        TransferFunctionOpacity = 518,
        IndependentMeshTransforms = 519,
        PaletteRaster = 520,
        AttachedPaletteRaster = 521,
        PaletteHash = 522,
        AttachedPaletteHash = 523,
        MultiTrackingSeries = 524,
        UserAvatarURLs = 525,
        DrawingPoints = 526,
        Labels = 527,
        SelectedMesh = 528,
        MaskIdTexelPairs = 529,
        SupplementalImage = 700,
    };

    // Reads one message body from the stream's position (the code already read) and
    // applies it to state; the stream is left after what was read. Every processor reads
    // its whole body before it stores anything, so a failure leaves state as it was.
    // Ok: the body was read whole and applied. An error with the code
    // StateProcessorRegister::k_valueDropped: the body was read whole but its value was
    // not stored (a slot outside 0-31, a number that is not finite, an audio frame too
    // long); the stream stays aligned on the next message. Any other error: the body
    // could not be read (it ends early, a count or length runs past the bytes left), so
    // the stream is no longer aligned and the rest of it cannot be trusted.
    virtual Ve::Status UpdateState(StateSync::WorldState* state, Qe::FileHandle stream) = 0;
    // True for room-wide states (one value for the room), false for per-user states.
    virtual bool IsGlobalState() const = 0;

protected:
    IStateProcessor() = default;
    IStateProcessor(const IStateProcessor&) = default;
    IStateProcessor& operator=(const IStateProcessor&) = default;
    ~IStateProcessor() = default;
};

// The base of room-wide states.
class VE_API IStateProcessorGlobal : public IStateProcessor
{
public:
    bool IsGlobalState() const override { return true; }

protected:
    ~IStateProcessorGlobal() = default;
};

// The base of states that belong to one participant's slot.
class VE_API IStateProcessorUser : public IStateProcessor
{
public:
    bool IsGlobalState() const override { return false; }

protected:
    ~IStateProcessorUser() = default;
};
