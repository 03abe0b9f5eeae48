// Every update method in every client state: the bytes it puts on the wire or into a
// recording, message by message against encodings built here field by field, and what it
// stores into the local world state, against the same message applied by the state
// processors into the entry the method's rule names.
#include "MultiplayerSessionSupport.h"

#include "configsettings/ConfigManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "statesync/IStateProcessor.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <array>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace
{
using namespace MultiplayerTest;
using B = StateSync::WorldStateBlock;
using T = IStateProcessor;

constexpr unsigned k_inNone = 1u << MultiplayerClient::None;
constexpr unsigned k_inRecording = 1u << MultiplayerClient::Recording;
constexpr unsigned k_inPaused = 1u << MultiplayerClient::Paused;
constexpr unsigned k_inAlone = k_inNone | k_inRecording | k_inPaused;
constexpr int32_t k_sessionSlot = 3;

// Which entry a local store fills: the one the body names, slot 0's, or the current slot's.
enum class StoredSlot
{
    AsSent,
    SlotZero,
    OwnSlot,
};

struct ExpectedMessage
{
    Bytes bytes; // code and body
    bool fragmented = false;
    unsigned storedIn = 0; // bit per client state
    StoredSlot slot = StoredSlot::AsSent;
    // The voice samples, which a muted client sends as silence.
    bool silencedWhenMuted = false;
    // Replaces the processor's application for the stores the rule describes otherwise.
    std::function<void(StateSync::WorldState&)> store;
    // Goes into a recording only (the picture, which travels over the stream channel).
    bool recordedOnly = false;
};

struct MethodCase
{
    MethodCase(const char* method, std::function<void(MultiplayerClient&)> caller,
               std::function<std::vector<ExpectedMessage>(int32_t slot)> sent,
               unsigned storedWithout = 0, std::function<void(StateSync::WorldState&)> storer = {})
        : name(method), call(std::move(caller)), messages(std::move(sent)), storedIn(storedWithout),
          store(std::move(storer))
    {
    }
    const char* name;
    std::function<void(MultiplayerClient&)> call;
    std::function<std::vector<ExpectedMessage>(int32_t slot)> messages;
    // For the methods without a message.
    unsigned storedIn = 0;
    std::function<void(StateSync::WorldState&)> store;
};

template <typename V> Bytes RecordOf(const V& value)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Write(file, value);
    const auto* p = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
    return Bytes(p, p + file.GetSize());
}

Bytes Text(const std::string& text)
{
    Bytes bytes;
    PutText(bytes, text);
    return bytes;
}

Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

ExpectedMessage Room(int32_t code, const Bytes& body, unsigned storedIn = k_inAlone,
                     bool fragmented = false)
{
    return ExpectedMessage{Message(code, body), fragmented, storedIn,
                           StoredSlot::AsSent,  false,      {}};
}

ExpectedMessage List(int32_t code, const Bytes& body)
{
    return Room(code, body, k_inAlone, true);
}

ExpectedMessage User(int32_t code, int32_t slot, const Bytes& body, unsigned storedIn,
                     StoredSlot stored = StoredSlot::AsSent, bool fragmented = false)
{
    Bytes withSlot = Values(slot);
    withSlot.insert(withSlot.end(), body.begin(), body.end());
    return ExpectedMessage{Message(code, withSlot), fragmented, storedIn, stored, false, {}};
}

// A list of 32 entries whose first one is the value: the other slots' entries emptied.
std::function<void(StateSync::WorldState&)> FirstEntryOnly(int section, std::string value)
{
    return [section, value](StateSync::WorldState& world)
    {
        StateSync::StringList entries(32);
        entries[0] = value;
        StateSync::WorldStateFields::SetStringListField(world.m_sections, section, entries);
    };
}

std::vector<MethodCase> AllMethods()
{
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(4, 5, 6, 1);
    glm::mat4 n(2.0f);
    n[3] = glm::vec4(-1, 0, 1, 1);
    const glm::ivec4 iv(1, 2, 3, 4);
    const glm::vec3 v(0.5f, 1.5f, 2.5f);
    std::vector<glm::vec4> planes;
    for (int i = 0; i < 10; ++i)
        planes.emplace_back(float(i), 1.0f, 0.0f, -float(i));
    Bytes planeBody = Values(int32_t(10));
    for (const glm::vec4& plane : planes)
        Put(planeBody, plane);
    Bytes hash(65, 0);
    hash[0] = 'a';
    hash[1] = 'b';
    StateSync::CountingPoints points(2);
    points[1].position = glm::vec3(3, 4, 5);
    StateSync::ArrowDecorations arrows(1);
    StateSync::BoxDecorations boxes(2);
    StateSync::AngleMeasurements angles(1);
    StateSync::LengthMeasurements lengths(1, std::vector<AnnotationRecords::Anchor>(2));
    const StateSync::SurfaceTagOpacities opacities{{"skin", 0.25f}, {"bone", 1.0f}};
    const StateSync::TransferFunctionColors colors{{0.0f, glm::vec3(1, 0, 0)},
                                                   {1.0f, glm::vec3(0, 0, 1)}};
    const StateSync::TransferFunctionOpacity opacity{{0.0f, 0.0f}, {1.0f, 0.5f}};
    StateSync::MultiTrackingSeries series;
    series[2] = AnnotationRecords::OnionPointSeries();
    StateSync::Labels labels(1);
    const std::map<int, int> colorMap{{1, 2}, {5, 6}};
    WhiteboardStroke stroke;
    stroke.point2 = glm::ivec2(7, 8);
    stroke.radius = 2.0f;
    MaskStroke mask;
    mask.position = v;
    mask.radius = 0.25f;
    AnnotationRecords::DrawingNode node;
    Raster palette = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(2, 1, 1));
    palette.GetData()[0] = 9;
    const std::vector<int16_t> samples(1354, int16_t(-100));
    Bytes audio(reinterpret_cast<const uint8_t*>(samples.data()),
                reinterpret_cast<const uint8_t*>(samples.data()) + 2708);
    Bytes texels = Values(int32_t(2), uint16_t(3), uint32_t(70000), uint16_t(4), uint32_t(9));
    const std::string toolFirst = "pen", toolSecond = "saw";

#define VE_ROOM(Method, Code, Value, Stored)                                                       \
    MethodCase{                                                                                    \
        #Method,                                                                                   \
        [=](MultiplayerClient& c) { c.Method(Value); },                                            \
        [=](int32_t)                                                                               \
        { return std::vector<ExpectedMessage>{Room(T::Code, Values(Value), Stored)}; },            \
    }
#define VE_ROOM_LIST(Method, Code, Value, Body)                                                    \
    MethodCase                                                                                     \
    {                                                                                              \
#Method, [=](MultiplayerClient & c) { c.Method(Value); }, [=                               \
        ](int32_t) { return std::vector<ExpectedMessage>{List(T::Code, Body)}; },                  \
    }
#define VE_USER(Method, Code, Value, Stored, Slot)                                                 \
    MethodCase                                                                                     \
    {                                                                                              \
#Method, [=](MultiplayerClient& c) { c.Method(Value); }, [=](int32_t slot)               \
        {                                                                                          \
            return std::vector<ExpectedMessage>{                                                   \
                User(T::Code, slot, Values(Value), Stored, StoredSlot::Slot)};                     \
        }         \
    }

    std::vector<MethodCase> cases = {
        VE_ROOM(UpdateProjectTransform, ProjectTransformation, m, k_inAlone),
        VE_ROOM(UpdateAttachedProjectTransform, AttachedProjectTransformation, n, k_inAlone),
        {"UpdateCutplanes",
         [=](MultiplayerClient& c)
         {
             std::vector<glm::vec4> list = planes;
             c.UpdateCutplanes(list);
         },
         [=](int32_t) { return std::vector<ExpectedMessage>{Room(T::Cutplanes, planeBody)}; }},
        VE_USER(UpdateHeadTransform, HeadTransform, m, k_inAlone, SlotZero),
        {"UpdateHandleTransforms", [=](MultiplayerClient& c) { c.UpdateHandleTransforms(m, n); },
         [=](int32_t slot)
         {
             return std::vector<ExpectedMessage>{
                 User(T::HandleTransforms, slot, Values(m, n), k_inAlone, StoredSlot::SlotZero)};
         }},
        VE_ROOM(UpdateShaderVariant, ShaderVariant, int32_t(3), k_inAlone),
        VE_ROOM(UpdateAttachedShaderVariant, AttachedShaderVariant, int32_t(4), k_inAlone),
        VE_ROOM(UpdateShaderRenderID, ShaderRenderID, int32_t(5), k_inAlone),
        VE_ROOM(UpdateAttachedShaderRenderID, AttachedShaderRenderID, int32_t(6), k_inAlone),
        VE_ROOM(UpdateColorMatrix, ColorMatrix, iv, k_inAlone),
        VE_ROOM(UpdateAttachedColorMatrix, AttachedColorMatrix, iv * 2, k_inAlone),
        VE_ROOM(UpdateColorPalette, ColorPalette, int32_t(7), k_inAlone),
        VE_ROOM(UpdateAttachedColorPalette, AttachedColorPalette, int32_t(8), k_inAlone),
        VE_ROOM(UpdateCountingPointUniqueID, CountingPointUniqueID, int32_t(90), k_inAlone),
        {"UpdateROI",
         [=](MultiplayerClient& c) {
             c.UpdateROI({v, v * 2.0f}, true, true);
         },
         [=](int32_t)
         {
             return std::vector<ExpectedMessage>{Room(T::ROI, Values(v, v * 2.0f)),
                                                 Room(T::RoiLocked, Values(true)),
                                                 Room(T::OverlapMasks, Values(true))};
         }},
        VE_ROOM(UpdateMeshTransform, MeshTransformation, m, k_inAlone),
        VE_ROOM(UpdateAttachedMeshTransform, AttachedMeshTransformation, n, k_inAlone),
        VE_USER(UpdateUserColor, UserColors, int32_t(0x112233), k_inRecording, AsSent),
        VE_ROOM(UpdateShouldClearWhiteboard, ShouldClearWhiteboard, true, k_inRecording),
        {"UpdateAreMenusOpen", [=](MultiplayerClient& c) { c.UpdateAreMenusOpen(0b100u, true); },
         [=](int32_t slot)
         {
             const uint32_t mask = 0b100u | (1u << (uint32_t(slot) % 32u));
             return std::vector<ExpectedMessage>{
                 Room(T::AreMenusOpen, Values(mask), k_inRecording)};
         }},
        VE_ROOM(UpdateSurfaceGlobalOpacity, SurfaceGlobalOpacity, 0.75f, k_inAlone),
        VE_USER(UpdateAvatarEmotion, UserEmotions, uint8_t(2), k_inAlone, SlotZero),
        {"UpdateConfetti", [=](MultiplayerClient& c) { c.UpdateConfetti(2.5, true); },
         [=](int32_t slot)
         {
             return std::vector<ExpectedMessage>{
                 User(T::ConfettiBuffer, slot, Values(2.5, true), k_inAlone, StoredSlot::SlotZero)};
         }},
        VE_ROOM(UpdateIsRoomOn, IsRoomOn, true, k_inRecording),
        VE_ROOM(UpdateSkyboxID, SkyboxID, int32_t(4), k_inRecording),
        VE_ROOM(UpdateNarrationState, NarrationState, uint8_t(2), k_inRecording),
        // Sends the flag as it is: set here, then put back.
        {"UpdateIsMuted",
         [=](MultiplayerClient& c)
         {
             const bool was = c.GetIsMuted();
             c.SetIsMuted(true);
             c.UpdateIsMuted();
             c.SetIsMuted(was);
         },
         [=](int32_t slot)
         { return std::vector<ExpectedMessage>{User(T::MutedUsers, slot, Values(true), 0)}; }},
        VE_ROOM(UpdatePartyMode, PartyMode, 3.25, k_inAlone),
        VE_ROOM(UpdateNarrationMenuState, NarrationMenuState, uint16_t(0x0102), k_inRecording),
        VE_ROOM(UpdateNarrationMenuTransform, NarrationMenuTransform, m, k_inRecording),
        VE_ROOM(UpdateNarrationViewerPosition, NarrationViewerPosition, v, k_inRecording),
        VE_ROOM(UpdateNarrationViewerLookDirection, NarrationViewerLookDirection, -v,
                k_inRecording),
        VE_ROOM(UpdateRoomBrightnessValue, RoomBrightness, 0.5f, k_inAlone),
        VE_ROOM(UpdateAutoBrightness, UseAutoBrightness, true, k_inAlone),
        VE_ROOM(UpdateMVDTransform, MVDTransformation, m, k_inAlone),
        VE_ROOM(UpdateMVDAxisIndex, MVDAxisIndex, iv, k_inAlone),
        VE_USER(UpdateAreLeftRadialMenusOpen, AreLeftRadialMenusOpen, true, k_inRecording, AsSent),
        VE_USER(UpdateAreRightRadialMenusOpen, AreRightRadialMenusOpen, true, k_inRecording,
                AsSent),
        VE_ROOM(UpdateCutMeshes, CutMeshes, true, k_inAlone),
        VE_ROOM(UpdateMeshCutDistance, MeshCutDistance, 0.125f, k_inAlone),
        VE_ROOM(UpdateTimepointID, TimepointID, uint32_t(4000000000u), k_inAlone),
        VE_ROOM(UpdateAttachedTimepointID, AttachedTimepointID, uint32_t(17), k_inAlone),
        VE_ROOM(UpdateIsMoviePlaying, IsMoviePlaying, true, k_inAlone),
        VE_ROOM(UpdateIsAttachedMoviePlaying, IsAttachedMoviePlaying, true, k_inAlone),
        VE_ROOM(UpdateFrameHz, FrameHz, uint8_t(24), k_inAlone),
        VE_ROOM(UpdateAttachedFrameHz, AttachedFrameHz, uint8_t(12), k_inAlone),
        {"UpdateMultiTrackingHash", [=](MultiplayerClient& c) { c.UpdateMultiTrackingHash("ab"); },
         [=](int32_t) { return std::vector<ExpectedMessage>{Room(T::MultiTrackingHash, hash)}; }},
        VE_ROOM(UpdateConferenceTableID, FurnitureSettingID, uint8_t(3), k_inRecording),
        VE_ROOM(UpdateChairCount, ChairCount, uint8_t(9), k_inRecording),
        {"UpdateUserAvatarInfo",
         [=](MultiplayerClient& c) { c.UpdateUserAvatarInfo("http://a/b.glb", 7, false); },
         [=](int32_t slot)
         {
             return std::vector<ExpectedMessage>{
                 User(T::UserAvatarURLs, slot, Text("http://a/b.glb"), k_inRecording),
                 User(T::UserAvatarVersions, slot, Values(uint8_t(7)), k_inRecording)};
         }},
        {"UpdateAudioBuffer",
         [=](MultiplayerClient& c) { c.UpdateAudioBuffer(samples.data(), 2708, 1.5); },
         [=](int32_t slot)
         {
             // The mean of the absolute samples, muted or not.
             ExpectedMessage voice =
                 User(T::UserAudioBuffer, slot, Joined({Values(1.5, int32_t(2708)), audio}),
                      k_inNone | k_inPaused, StoredSlot::SlotZero, true);
             voice.silencedWhenMuted = true;
             return std::vector<ExpectedMessage>{voice, User(T::UserAudioBufferMeans, slot,
                                                             Values(int32_t(100)), k_inAlone,
                                                             StoredSlot::SlotZero)};
         }},
        VE_ROOM(UpdateRayCasterTransform, RayCasterTransform, m, k_inAlone),
        VE_ROOM(UpdateIsRayCasterSaved, IsRayCasterSaved, true, k_inAlone),
        VE_ROOM(UpdateDroneCameraTransform, DroneCameraTransform, n, k_inAlone),
        VE_ROOM(UpdateMVDSource, MVDSource, uint8_t(2), k_inAlone),
        VE_ROOM(UpdateShowHideMasks, IsShowingMasks, int32_t(1), k_inAlone),
        VE_USER(UpdateRightRadialSelection, RightRadialMenuSelection, uint8_t(4), k_inAlone,
                OwnSlot),
        VE_USER(UpdateLeftRadialSelection, LeftRadialMenuSelection, uint8_t(5), k_inAlone, OwnSlot),
        VE_ROOM(UpdateIsMirrorModeEnabled, IsMirrorModeEnabled, true, k_inAlone),
        VE_ROOM(UpdateSpinData, SpinData, true, k_inAlone),
        VE_USER(UpdateCutplaneAngleOffset, CutplaneAngleOffset, 0.5f, k_inAlone, OwnSlot),
        VE_USER(UpdateHardwareType, HardwareType, uint8_t(5), k_inAlone, SlotZero),
        VE_ROOM(UpdateUseHighestTagOpacity, UseHighestTagOpacity, true, k_inAlone),
        VE_ROOM(UpdateMenuPanelVisibility, MenuPanelVisibility, uint32_t(0xA5), k_inAlone),
        VE_ROOM(UpdateIsPassthroughModeEnabled, IsPassthroughModeEnabled, true, k_inAlone),
        {"UpdateOpenedProject", [=](MultiplayerClient& c) { c.UpdateOpenedProject("cube"); },
         [=](int32_t)
         { return std::vector<ExpectedMessage>{Room(T::OpenedProject, Text("cube"))}; }},
        {"UpdateAttachedProject", [=](MultiplayerClient& c) { c.UpdateAttachedProject("cube2"); },
         [=](int32_t)
         { return std::vector<ExpectedMessage>{Room(T::AttachedProject, Text("cube2"))}; }},
        VE_ROOM_LIST(UpdateShaderUniforms, ShaderUniforms, std::string("{\"a\":1}"),
                     Text("{\"a\":1}")),
        VE_ROOM_LIST(UpdateAttachedShaderUniforms, AttachedShaderUniforms, std::string("{}"),
                     Text("{}")),
        {"UpdateToolNames", [=](MultiplayerClient& c) { c.UpdateToolNames(toolFirst, toolSecond); },
         [=](int32_t slot)
         {
             ExpectedMessage message =
                 User(T::ToolNames, slot, Joined({Text(toolFirst), Text(toolSecond)}), k_inAlone);
             message.store = [=](StateSync::WorldState& world)
             {
                 FirstEntryOnly(StateSync::FirstToolNamesSection, toolFirst)(world);
                 FirstEntryOnly(StateSync::SecondToolNamesSection, toolSecond)(world);
             };
             return std::vector<ExpectedMessage>{message};
         }},
        {"UpdateUserGeometry", [=](MultiplayerClient& c) { c.UpdateUserGeometry("sphere"); },
         [=](int32_t slot)
         {
             ExpectedMessage message =
                 User(T::UserGeometry, slot, Text("sphere"), k_inAlone, StoredSlot::AsSent, true);
             message.store = FirstEntryOnly(StateSync::UserGeometrySection, "sphere");
             return std::vector<ExpectedMessage>{message};
         }},
        VE_ROOM_LIST(UpdateCountingPoints, CountingPoints, points, RecordOf(points)),
        {"UpdateCountingPointColorMap",
         [=](MultiplayerClient& c) { c.UpdateCountingPointColorMap(colorMap); },
         [=](int32_t)
         {
             const StateSync::CountingPointColorMap map(colorMap.begin(), colorMap.end());
             return std::vector<ExpectedMessage>{Room(T::CountingPointColorMap, RecordOf(map))};
         }},
        VE_ROOM_LIST(UpdateArrowDecorations, ArrowDecorations, arrows, RecordOf(arrows)),
        VE_ROOM_LIST(UpdateBoxDecorations, BoxDecorations, boxes, RecordOf(boxes)),
        {"UpdateUserName", [=](MultiplayerClient& c) { c.UpdateUserName("ana"); },
         [=](int32_t slot)
         { return std::vector<ExpectedMessage>{User(T::UserNames, slot, Text("ana"), 0)}; }},
        {"UpdateUserAffiliation", [=](MultiplayerClient& c) { c.UpdateUserAffiliation("lab"); },
         [=](int32_t slot)
         {
             return std::vector<ExpectedMessage>{
                 User(T::UserAffiliations, slot, Text("lab"), k_inRecording)};
         }},
        {"UpdateWhiteboardStrokes",
         [=](MultiplayerClient& c) { c.UpdateWhiteboardStrokes(stroke); },
         [=](int32_t)
         {
             return std::vector<ExpectedMessage>{
                 Room(T::WhiteboardStrokes, RecordOf(stroke), k_inRecording)};
         }},
        VE_ROOM_LIST(UpdateAngleMeasurements, AngleMeasurements, angles, RecordOf(angles)),
        VE_ROOM_LIST(UpdateLengthMeasurements, LengthMeasurements, lengths, RecordOf(lengths)),
        VE_ROOM_LIST(UpdateSurfaceTagOpacities, SurfaceTagOpacities, opacities,
                     RecordOf(opacities)),
        {"UpdateRoiMask", [=](MultiplayerClient& c) { c.UpdateRoiMask(mask); },
         [=](int32_t) {
             return std::vector<ExpectedMessage>{
                 Room(T::MaskStrokes, RecordOf(mask), k_inRecording)};
         }},
        VE_ROOM_LIST(UpdateTransferFunctionColors, TransferFunctionColors, colors,
                     RecordOf(colors)),
        VE_ROOM_LIST(UpdateTransferFunctionOpacity, TransferFunctionOpacity, opacity,
                     RecordOf(opacity)),
        {"UpdateMeshTransforms", [=](MultiplayerClient& c) { c.UpdateMeshTransforms("skull", m); },
         [=](int32_t)
         {
             return std::vector<ExpectedMessage>{
                 List(T::IndependentMeshTransforms, Joined({Text("skull"), Values(m)}))};
         }},
        VE_ROOM_LIST(UpdateRasterPalette, PaletteRaster, palette, RecordOf(palette)),
        VE_ROOM_LIST(UpdateAttachedRasterPalette, AttachedPaletteRaster, palette,
                     RecordOf(palette)),
        VE_ROOM_LIST(UpdateNewColorPalette, PaletteHash, std::string("p1"), Text("p1")),
        VE_ROOM_LIST(UpdateNewAttachedColorPalette, AttachedPaletteHash, std::string("p2"),
                     Text("p2")),
        VE_ROOM_LIST(UpdateMultiTrackingSeries, MultiTrackingSeries, series, RecordOf(series)),
        {"UpdateDrawingPoints", [=](MultiplayerClient& c) { c.UpdateDrawingPoints(node); },
         [=](int32_t slot)
         {
             return std::vector<ExpectedMessage>{
                 User(T::DrawingPoints, slot, RecordOf(node), k_inRecording, StoredSlot::OwnSlot)};
         }},
        VE_ROOM_LIST(UpdateLabels, Labels, labels, RecordOf(labels)),
        {"UpdateSelectedMesh", [=](MultiplayerClient& c) { c.UpdateSelectedMesh("skull"); },
         [=](int32_t) {
             return std::vector<ExpectedMessage>{
                 Room(T::SelectedMesh, Text("skull"), k_inRecording)};
         }},
        {"UpdateMaskTexelByID",
         [=](MultiplayerClient& c) {
             c.UpdateMaskTexelByID({{3, 70000}, {4, 9}});
         },
         [=](int32_t) { return std::vector<ExpectedMessage>{Room(T::MaskIdTexelPairs, texels)}; }},
        // The picture goes over the stream channel; locally the world state holds it.
        {"UpdateSupplementalImage",
         [=](MultiplayerClient& c)
         {
             c.UpdateSupplementalImage("slide.png",
                                       Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), ""));
         },
         [=](int32_t)
         {
             // A recording holds the name and no bytes.
             Bytes body;
             PutText(body, "slide.png");
             Put(body, uint64_t(0));
             ExpectedMessage picture;
             picture.bytes = Message(T::SupplementalImage, body);
             picture.recordedOnly = true;
             return std::vector<ExpectedMessage>{picture};
         },
         k_inAlone,
         [](StateSync::WorldState& world) { world.m_supplementalImageName = "slide.png"; }},
    };
#undef VE_ROOM
#undef VE_ROOM_LIST
#undef VE_USER
    return cases;
}

// The three fields of the key-frame turn, which no message carries.
std::vector<MethodCase> TurnMethods()
{
    return {
        {"UpdateRotationCount", [](MultiplayerClient& c) { c.UpdateRotationCount(3); },
         [](int32_t) { return std::vector<ExpectedMessage>{}; }, k_inAlone,
         [](StateSync::WorldState& world) { world.Set(B::RotationCount, int32_t(3)); }},
        {"UpdateRotationDirection",
         [](MultiplayerClient& c) { c.UpdateRotationDirection(glm::vec3(0, 1, 0)); },
         [](int32_t) { return std::vector<ExpectedMessage>{}; }, k_inAlone,
         [](StateSync::WorldState& world) { world.Set(B::RotationDirection, glm::vec3(0, 1, 0)); }},
        {"UpdateRotationPoint",
         [](MultiplayerClient& c) { c.UpdateRotationPoint(glm::vec3(1, 2, 3)); },
         [](int32_t) { return std::vector<ExpectedMessage>{}; }, k_inAlone,
         [](StateSync::WorldState& world) { world.Set(B::RotationPoint, glm::vec3(1, 2, 3)); }},
    };
}

// The messages a connected client adds to every frame itself: who it is and whether it is
// muted, from the configuration.
Bytes FrameTail(int32_t slot, bool muted)
{
    return Joined({
        Message(T::UserNames,
                Joined({Values(slot), Text(ConfigManager::GetStringVariable("avatarName"))})),
        Message(T::UserAffiliations, Joined({Values(slot), Text(ConfigManager::GetStringVariable(
                                                               "avatarAffiliation"))})),
        Message(T::UserColors,
                Values(slot, int32_t(ConfigManager::GetIntVariable("avatarColorARGB")))),
        Message(T::MutedUsers, Values(slot, muted)),
        Message(T::UserAvatarURLs,
                Joined({Values(slot), Text(ConfigManager::GetStringVariable("avatarGlbURL"))})),
        Message(T::UserAvatarVersions,
                Values(slot, uint8_t(ConfigManager::GetIntVariable("avatarGlbVersion")))),
    });
}

// What one call sends: each list message in a datagram (or a recording record) of its own,
// then the frame's datagram with the other messages and the frame's own tail.
std::vector<Bytes> ExpectedUnits(const std::vector<ExpectedMessage>& messages, const Bytes& tail,
                                 bool recording)
{
    std::vector<Bytes> units;
    Bytes frame;
    for (const ExpectedMessage& message : messages)
    {
        if (recording && At<int32_t>(message.bytes, 0) == T::UserAudioBuffer)
            continue; // voice is not recorded with the messages
        if (message.recordedOnly)
        {
            if (recording)
                units.push_back(message.bytes);
            continue;
        }
        if (message.silencedWhenMuted)
        {
            // The samples after code, slot, time and count travel scrambled with the room's key.
            Bytes voice = message.bytes;
            const std::string key = ConfigManager::GetStringVariable("audioEncryptionKey");
            Qe::Scramble(voice.data() + 20, voice.size() - 20, key.c_str());
            units.push_back(voice);
        }
        else if (message.fragmented)
            units.push_back(message.bytes);
        else
            frame.insert(frame.end(), message.bytes.begin(), message.bytes.end());
    }
    frame.insert(frame.end(), tail.begin(), tail.end());
    if (!frame.empty())
        units.push_back(frame);
    return units;
}

// The update datagrams as messages: a fragment group merged (each part repeats the code),
// a single datagram's payload as it is; datagrams without messages left out.
std::vector<Bytes> UpdateUnits(const std::vector<Bytes>& datagrams)
{
    std::vector<Bytes> units;
    for (const Bytes& datagram : datagrams)
    {
        const Header h = ReadHeader(datagram);
        // A datagram begun at the end of a frame goes out with the next one, even empty.
        if (h.type != StateUpdate || (h.groupSize <= 1 && datagram.size() == 34))
            continue;
        if (h.groupID == 0 || units.empty())
            units.emplace_back(datagram.begin() + 34, datagram.end());
        else
            units.back().insert(units.back().end(), datagram.begin() + 38, datagram.end());
    }
    return units;
}

// The records written since offset: each one's bytes; records without messages left out.
std::vector<Bytes> RecordUnits(const Qe::FileHandle& recording, size_t& offset)
{
    std::vector<Bytes> units;
    const auto* data = reinterpret_cast<const uint8_t*>(recording.GetPointerConst());
    const size_t size = recording.GetSize();
    while (offset + 12 <= size)
    {
        int32_t count = 0;
        std::memcpy(&count, data + offset + 8, sizeof count);
        if (count < 0 || offset + 12 + size_t(count) > size)
            break;
        if (count > 0) // the record of a datagram without messages
            units.emplace_back(data + offset + 12, data + offset + 12 + count);
        offset += 12 + size_t(count);
    }
    return units;
}

StateSync::WorldState Copy(const StateSync::WorldState& world)
{
    StateSync::WorldState copy;
    world.Clone(copy);
    std::memcpy(copy.m_audio.GetPointer(), world.m_audio.GetPointerConst(),
                StateSync::WorldState::k_audioBytes);
    return copy;
}

// The world state after the call, as the rule says: each message stored in the states its
// column names, into the entry the rule picks, by the processor that receivers use.
StateSync::WorldState ExpectedWorld(const StateSync::WorldState& before, const MethodCase& method,
                                    const std::vector<ExpectedMessage>& messages,
                                    MultiplayerClient::State state, int32_t slot)
{
    StateSync::WorldState expected = Copy(before);
    const unsigned bit = 1u << unsigned(state);
    if (method.store && (method.storedIn & bit))
        method.store(expected);
    for (const ExpectedMessage& message : messages)
    {
        if (!(message.storedIn & bit))
            continue;
        if (message.store)
        {
            message.store(expected);
            continue;
        }
        Bytes bytes = message.bytes;
        const int32_t entry = message.slot == StoredSlot::SlotZero ? 0 : slot;
        if (message.slot != StoredSlot::AsSent)
        {
            if (entry < 0)
                continue; // no own slot outside a session
            std::memcpy(bytes.data() + 4, &entry, sizeof entry);
        }
        Qe::FileHandle stream(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), "");
        (void)StateProcessorRegister::ProcessState(&expected, stream, false);
    }
    return expected;
}

// Where two world states differ, or empty.
std::string Difference(const StateSync::WorldState& actual, const StateSync::WorldState& expected)
{
    std::ostringstream out;
    for (size_t i = 0; i < B::k_size; ++i)
        if (actual.GetFieldData()[i] != expected.GetFieldData()[i])
        {
            out << "field byte " << i << "; ";
            break;
        }
    if (StateSync::SerialiseSections(actual.m_sections) !=
        StateSync::SerialiseSections(expected.m_sections))
        out << "sections; ";
    if (std::memcmp(actual.m_audio.GetPointerConst(), expected.m_audio.GetPointerConst(),
                    StateSync::WorldState::k_audioBytes) != 0)
        out << "audio; ";
    if (actual.m_supplementalImageName != expected.m_supplementalImageName)
        out << "image name; ";
    return out.str();
}

const char* StateName(MultiplayerClient::State state)
{
    static const char* const names[] = {"None", "Initialized", "Connected", "Recording", "Paused"};
    return names[state];
}

// Whether a method does nothing while a narration plays: most do; some only outside
// a session, and a few never.
bool IgnoredWhileNarrating(const std::string& method, MultiplayerClient::State state)
{
    static const std::set<std::string> unlessInSession = {"UpdateHeadTransform",
                                                          "UpdateHandleTransforms",
                                                          "UpdateUserColor",
                                                          "UpdateShouldClearWhiteboard",
                                                          "UpdateAreMenusOpen",
                                                          "UpdateAvatarEmotion",
                                                          "UpdateConfetti",
                                                          "UpdateNarrationState",
                                                          "UpdateIsMuted",
                                                          "UpdatePartyMode",
                                                          "UpdateNarrationMenuState",
                                                          "UpdateUserAvatarInfo",
                                                          "UpdateAudioBuffer",
                                                          "UpdateToolNames",
                                                          "UpdateUserGeometry",
                                                          "UpdateUserName",
                                                          "UpdateUserAffiliation",
                                                          "UpdateWhiteboardStrokes",
                                                          "UpdateRoiMask",
                                                          "UpdateMeshTransforms"};
    static const std::set<std::string> never = {
        "UpdateAreLeftRadialMenusOpen", "UpdateAreRightRadialMenusOpen",
        "UpdateRightRadialSelection",   "UpdateLeftRadialSelection",
        "UpdateCutplaneAngleOffset",    "UpdateHardwareType"};
    if (never.count(method))
        return false;
    if (unlessInSession.count(method))
        return state != MultiplayerClient::Connected && state != MultiplayerClient::Paused;
    return true;
}

class UpdateMethods : public Session
{
protected:
    // Calls every method in the client's current state, checking each one's local store
    // and handing what it sent to `sent` (given the call's expected messages).
    void CallEach(
        MultiplayerClient& client,
        const std::function<void(const MethodCase&, const std::vector<ExpectedMessage>&)>& sent)
    {
        const auto state = MultiplayerClient::State(client.GetState());
        world.Reset();
        client.SetIsNarrationPlaying(narrating);
        for (const std::vector<MethodCase>& group : {AllMethods(), TurnMethods()})
            for (const MethodCase& method : group)
            {
                SCOPED_TRACE(std::string(method.name) + " in " + StateName(state));
                SCOPED_TRACE(narrating ? "while a narration plays" : "");
                const bool ignored = narrating && IgnoredWhileNarrating(method.name, state);
                std::vector<ExpectedMessage> messages;
                if (!ignored)
                    messages = method.messages(client.GetUserId());
                for (ExpectedMessage& message : messages)
                    if (message.silencedWhenMuted && client.GetIsMuted())
                        std::fill(message.bytes.begin() + 20, message.bytes.end(), uint8_t(0));
                const StateSync::WorldState before = Copy(world);
                method.call(client);
                const StateSync::WorldState expected =
                    ignored ? Copy(before)
                            : ExpectedWorld(before, method, messages, state, client.GetUserId());
                EXPECT_EQ(Difference(world, expected), "");
                EXPECT_FALSE(world.m_changed);
                if (sent)
                    sent(method, messages);
                world.m_changed = false;
            }
    }

    // Every state in turn: alone, initialised, connected with a slot, paused, recording.
    void CallEachInEveryState();

    StateSync::WorldState world;
    bool narrating = false;
};

TEST_F(UpdateMethods, EachMethodStoresAndSendsWhatItsRuleSaysInEveryState)
{
    EXPECT_EQ(AllMethods().size(), 95u);
    CallEachInEveryState();
}

TEST_F(UpdateMethods, WhileANarrationPlaysTheIgnoredMethodsStoreAndSendNothing)
{
    narrating = true;
    CallEachInEveryState();
}

void UpdateMethods::CallEachInEveryState()
{
    FakeServer server;
    ASSERT_TRUE(server.Bound());
    MultiplayerClient client(&world);

    // Alone, and initialised without a server: stored where the rule says, nothing sent.
    CallEach(client, nullptr);
    client.Init();
    ASSERT_EQ(client.GetState(), MultiplayerClient::Initialized);
    CallEach(client,
             [&](const MethodCase&, const std::vector<ExpectedMessage>&) { client.Update(0.02f); });

    // Connected with a slot: nothing stored, every message on the wire as encoded here.
    client.Connect(Loopback(), "");
    client.Update(0.02f);
    ASSERT_FALSE(server.Receive(300ms).empty());
    const uint16_t port = client.GetLocalPort();
    Header g;
    g.type = WorldStateDelta;
    g.groupSize = 2; // the first part only: the slot is named, no snapshot completes
    server.SendTo(port, MakeDatagram(g, Values(k_sessionSlot, uint32_t(1), uint32_t(0))));
    ASSERT_TRUE(NetworkTest::WaitFor(
        [&]
        {
            client.Update(0.02f);
            return client.GetUserId() == k_sessionSlot;
        },
        3s));
    EXPECT_TRUE(client.GetIsMuted()) << "a participant joins muted";
    const Bytes tail = FrameTail(k_sessionSlot, client.GetIsMuted());
    const auto endsFrame = [&](const Bytes& datagram)
    {
        return ReadHeader(datagram).type == StateUpdate && datagram.size() >= 34 + tail.size() &&
               std::equal(tail.begin(), tail.end(), datagram.end() - std::ptrdiff_t(tail.size()));
    };
    client.Update(0.02f);
    ASSERT_TRUE(server.ReceiveUntil(endsFrame).second);
    uint32_t serverSequence = 10;
    Header keepAlive;
    keepAlive.type = KeepAlive;
    CallEach(client,
             [&](const MethodCase&, const std::vector<ExpectedMessage>& messages)
             {
                 keepAlive.sequence = serverSequence++;
                 server.SendTo(port, MakeDatagram(keepAlive)); // the session stays heard
                 client.Update(0.02f);
                 auto [datagrams, framed] = server.ReceiveUntil(endsFrame);
                 ASSERT_TRUE(framed);
                 EXPECT_EQ(UpdateUnits(datagrams), ExpectedUnits(messages, tail, false));
             });
    ASSERT_EQ(client.GetState(), MultiplayerClient::Connected);

    // Paused: stored locally, into slot 0's or the own slot's entry; nothing sent.
    client.Pause();
    client.Update(0.02f);
    server.Receive(200ms);
    CallEach(client,
             [&](const MethodCase&, const std::vector<ExpectedMessage>&)
             {
                 keepAlive.sequence = serverSequence++;
                 server.SendTo(port, MakeDatagram(keepAlive));
                 client.Update(0.02f);
                 auto [datagrams, framed] = server.ReceiveUntil([](const Bytes&) { return true; });
                 ASSERT_TRUE(framed);
                 EXPECT_TRUE(UpdateUnits(datagrams).empty());
             });
    client.Disconnect();

    // Recording: slot 0, stored where the rule says, each message recorded as encoded here.
    Qe::FileHandle recording(std::make_unique<MemoryFileAppenable>(), "");
    client.Record(recording);
    size_t read = 0;
    CallEach(client,
             [&](const MethodCase&, const std::vector<ExpectedMessage>& messages)
             {
                 client.Update(0.02f);
                 EXPECT_EQ(RecordUnits(recording, read), ExpectedUnits(messages, {}, true));
             });
}
} // namespace
