#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace StateSync
{
// The packed field block of the world state: every fixed-size shared value at a fixed
// offset, little-endian, no padding. Snapshots and their deltas are computed over exactly
// these bytes, so the offsets are a wire format. Per-slot arrays hold 32 entries, entry i
// for slot i; mat4 is 16 floats column by column.
struct WorldStateBlock
{
    static constexpr size_t k_size = 8210;
    static constexpr int k_slots = 32;
    // The record version a reset block carries.
    static constexpr int32_t k_version = 31;

    enum Offset : size_t
    {
        SnapshotNumber = 0,
        ProjectTransformation = 4,
        AttachedProjectTransformation = 68,
        ConnectedClients = 132,
        Cutplanes = 136,          // 10 vec4
        HeadTransform = 296,      // 32 mat4
        HandleTransforms = 2344,  // 32 mat4, first controller
        HandleTransforms2 = 4392, // 32 mat4, second controller
        ShaderVariant = 6440,
        ShaderRenderID = 6444,
        ColorMatrix = 6448, // 4 int32
        ColorPalette = 6464,
        AttachedShaderVariant = 6468,
        AttachedShaderRenderID = 6472,
        AttachedColorMatrix = 6476, // 4 int32
        AttachedColorPalette = 6492,
        CountingPointUniqueID = 6496,
        ROI = 6500, // minimum corner, maximum corner
        RotationCount = 6524,
        RotationDirection = 6528,
        RotationPoint = 6540,
        Version = 6552,
        MeshTransformation = 6556,
        AttachedMeshTransformation = 6620,
        UserColors = 6684, // 32 int32
        ShouldClearWhiteboard = 6812,
        AreMenusOpen = 6813, // bit per slot
        SurfaceGlobalOpacity = 6817,
        UserEmotions = 6821,   // 32 bytes
        ConfettiBuffer = 6853, // 32 x 16 bytes: f64, bool, 7 filler bytes
        IsRoomOn = 7365,
        SkyboxID = 7366,
        NarrationState = 7370,
        InactiveUsers = 7371, // 32 bools
        MutedUsers = 7403,    // bit per slot
        PartyMode = 7407,     // f64
        RoiLocked = 7415,
        NarrationMenuState = 7416, // u16; high byte: the slot that owns the menu
        NarrationMenuTransform = 7418,
        NarrationViewerPosition = 7482,
        NarrationViewerLookDirection = 7494,
        RoomBrightness = 7506,
        UseAutoBrightness = 7510,
        MVDSource = 7511,
        MVDTransformation = 7512,
        MVDAxisIndex = 7576, // 4 int32
        AreLeftRadialMenusOpen = 7592,
        AreRightRadialMenusOpen = 7596,
        OverlapMasks = 7600,
        IsShowingMasks = 7601,
        CutplaneAngleOffset = 7605, // 32 floats
        CutMeshes = 7733,
        MeshCutDistance = 7734,
        TimepointID = 7738,
        AttachedTimepointID = 7742,
        IsMoviePlaying = 7746,
        IsAttachedMoviePlaying = 7747,
        FrameHz = 7748,
        AttachedFrameHz = 7749,
        MultiTrackingHash = 7750, // 65 bytes: at most 64 characters and a zero byte
        FurnitureSettingID = 7815,
        ChairCount = 7816,
        UserAvatarVersions = 7817, // 32 bytes
        IsMirrorModeEnabled = 7849,
        UserAudioBufferMeans = 7850, // 32 int32
        RayCasterTransform = 7978,
        IsRayCasterSaved = 8042,
        DroneCameraTransform = 8043,
        LeftRadialMenuSelection = 8107,  // 32 bytes
        RightRadialMenuSelection = 8139, // 32 bytes
        SpinData = 8171,
        HardwareType = 8172,         // 32 bytes
        UseHighestTagOpacity = 8204, // in snapshots, never in a record
        MenuPanelVisibility = 8205,
        IsPassthroughModeEnabled = 8209,
    };

    static constexpr size_t k_mat4 = 64;
    static constexpr size_t k_confettiEntry = 16;
    static constexpr size_t k_multiTrackingHashBytes = 65;
};

// A value of the block at its offset (bytes copied: the block is packed). The host is
// little-endian, as the block. glm's vectors and matrices copy as their floats.
template <typename T> T LoadField(const char* block, size_t offset)
{
    T value{};
    std::memcpy(static_cast<void*>(&value), block + offset, sizeof(T));
    return value;
}

template <typename T> void StoreField(char* block, size_t offset, const T& value)
{
    std::memcpy(block + offset, static_cast<const void*>(&value), sizeof(T));
}
} // namespace StateSync
