// The state messages as peers send them, applied through the register: each family's
// place in the world state, the slot and value checks, and damaged bodies, which leave
// the state as it was.
#include "WorldStateTestSupport.h"
#include "qeframework/qecrypto/SHA256.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>

namespace
{
using StateSync::WorldState;
using StateSync::WorldStateBlock;
using StateSync::WorldStateFields;
using WorldStateTest::Bytes;
using WorldStateTest::Writer;
using Types = IStateProcessor;

// A reading stream over bytes the test keeps alive.
Qe::FileHandle Stream(Bytes& bytes)
{
    return Qe::FileHandle(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), "");
}

WorldState Fresh()
{
    WorldState state;
    state.Reset();
    return state;
}

Writer& PutString(Writer& w, const std::string& text)
{
    w.Put<int32_t>(int32_t(text.size()));
    w.Raw(Bytes(text.begin(), text.end()));
    return w;
}

Writer& PutMatrix(Writer& w, float diagonal, float offset = 0.0f)
{
    for (int i = 0; i < 16; ++i)
        w.Put<float>((i % 5 == 0 ? diagonal : 0.0f) + offset * float(i));
    return w;
}

// Everything a message could change: the field block, the serialised sections, the audio
// block and the picture.
struct Snapshot
{
    Bytes fields;
    std::vector<uint8_t> sections;
    Bytes audio;
    std::string imageName;
    size_t imageSize;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const WorldState& state)
{
    const auto* audio = reinterpret_cast<const uint8_t*>(state.m_audio.GetPointerConst());
    return Snapshot{WorldStateTest::FieldBlock(state),
                    StateSync::SerialiseSections(state.m_sections),
                    Bytes(audio, audio + state.m_audio.GetSize()), state.m_supplementalImageName,
                    state.m_supplementalImage.GetSize()};
}

Ve::Status Apply(WorldState& state, Bytes& message, bool drop = false)
{
    return StateProcessorRegister::ProcessState(&state, Stream(message), drop);
}

// One sound message of every family.
struct Sample
{
    const char* name;
    Bytes message;
};

std::vector<Sample> Samples()
{
    std::vector<Sample> samples;
    auto add = [&](const char* name, Writer w) { samples.push_back({name, w.bytes}); };
    Writer w;
    add("fixed", Writer().Put<int32_t>(Types::ShaderVariant).Put<int32_t>(7));
    w = Writer();
    w.Put<int32_t>(Types::ProjectTransformation);
    add("guarded matrix", PutMatrix(w, 2.0f));
    w = Writer();
    w.Put<int32_t>(Types::HeadTransform).Put<int32_t>(4);
    add("per-user value", PutMatrix(w, 3.0f));
    add("per-user bit", Writer().Put<int32_t>(Types::MutedUsers).Put<int32_t>(3).Put<uint8_t>(1));
    add("whole from one user", Writer().Put<int32_t>(Types::PartyMode).Put<double>(1.5));
    w = Writer();
    w.Put<int32_t>(Types::OpenedProject);
    add("section replace", PutString(w, "brain"));
    w = Writer();
    w.Put<int32_t>(Types::ToolNames).Put<int32_t>(2);
    PutString(w, "cut");
    add("per-user strings", PutString(w, "grab"));
    w = Writer();
    w.Put<int32_t>(Types::WhiteboardStrokes);
    for (int i = 0; i < 8; ++i)
        w.Put<int32_t>(i + 1);
    add("append", w.Put<float>(2.5f));
    w = Writer();
    w.Put<int32_t>(Types::DrawingPoints).Put<int32_t>(5);
    for (int i = 0; i < 10; ++i)
        w.Put<float>(float(i));
    add("per-slot record", w.Put<uint16_t>(9).Put<int32_t>(1).Put<int32_t>(2));
    w = Writer();
    w.Put<int32_t>(Types::IndependentMeshTransforms);
    PutString(w, "cortex");
    add("keyed map", PutMatrix(w, 2.0f));
    add("in-place pairs", Writer()
                              .Put<int32_t>(Types::MaskIdTexelPairs)
                              .Put<int32_t>(1)
                              .Put<uint16_t>(3)
                              .Put<uint32_t>(0xFF00FFu));
    w = Writer();
    w.Put<int32_t>(Types::Cutplanes).Put<int32_t>(10);
    for (int i = 0; i < 40; ++i)
        w.Put<float>(float(i));
    add("cut planes", w);
    w = Writer();
    w.Put<int32_t>(Types::UserAudioBuffer).Put<int32_t>(2).Put<double>(4.0).Put<int32_t>(6);
    add("voice frame", w.Raw(Bytes{1, 2, 3, 4, 5, 6}));
    w = Writer();
    w.Put<int32_t>(Types::SupplementalImage);
    PutString(w, "slide.png");
    add("picture", w.Put<uint64_t>(3).Raw(Bytes{7, 8, 9}));
    w = Writer();
    w.Put<int32_t>(Types::PaletteRaster)
        .Put<int32_t>(0)
        .Put<int32_t>(2)
        .Put<int32_t>(1)
        .Put<int32_t>(1);
    add("raster", w.Raw(Bytes{1, 2, 0, 0}));
    add("confetti", Writer()
                        .Put<int32_t>(Types::ConfettiBuffer)
                        .Put<int32_t>(1)
                        .Put<double>(3.0)
                        .Put<uint8_t>(1));
    return samples;
}

// The bytes of the field block that differ between two blocks, as [first, last].
std::pair<size_t, size_t> ChangedRange(const Bytes& a, const Bytes& b)
{
    size_t first = a.size();
    size_t last = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
        {
            first = std::min(first, i);
            last = i;
        }
    return {first, last};
}
} // namespace

TEST(StateProcessorRegister, HashesTheNamesInRegistrationOrderWithTheProtocolMark)
{
    const std::string names = StateProcessorRegister::GetStateNames();
    EXPECT_EQ(names.rfind("ProjectTransformationAttachedProjectTransformationOpenedProject", 0),
              0u);
    EXPECT_TRUE(
        names.ends_with("UseHighestTagOpacityMenuPanelVisibilityIsPassthroughModeEnabled13"));
    const std::string hash = StateProcessorRegister::GetProcessorHash();
    EXPECT_EQ(hash, sha256(names));
    ASSERT_EQ(hash.size(), 64u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A second register builds nothing new.
    {
        StateProcessorRegister another;
        EXPECT_EQ(StateProcessorRegister::GetProcessorHash(), hash);
    }
    EXPECT_EQ(StateProcessorRegister::GetProcessorHash(), hash);
}

TEST(StateProcessorRegister, KnowsExactlyTheHundredCodesWithTheirKinds)
{
    const std::set<int32_t> user = {204, 205, 218, 220, 222, 223, 227, 228, 229, 239, 240, 253,
                                    254, 260, 261, 264, 265, 400, 504, 505, 510, 511, 525};
    int known = 0;
    for (int32_t code = -1; code <= 800; ++code)
    {
        IStateProcessor* processor = StateProcessorRegister::GetProcessor(code);
        const bool expected = (code >= 201 && code <= 268) || code == 400 ||
                              (code >= 500 && code <= 529) || code == 700;
        ASSERT_EQ(processor != nullptr, expected) << code;
        if (!processor)
            continue;
        ++known;
        EXPECT_EQ(processor->IsGlobalState(), !user.count(code)) << code;
    }
    EXPECT_EQ(known, 100);
}

TEST(StateProcessorRegister, UnknownCodesAndEmptyStreamsApplyNothing)
{
    WorldState state = Fresh();
    const Snapshot before = Take(state);
    for (int32_t code : {0, 200, 269, 300, 401, 530, 699, 701, -201})
    {
        Bytes message = Writer().Put<int32_t>(code).Put<int32_t>(5).bytes;
        Qe::FileHandle stream = Stream(message);
        const Ve::Status status = StateProcessorRegister::ProcessState(&state, stream, false);
        EXPECT_FALSE(StateProcessorRegister::CanContinue(status)) << code;
        EXPECT_NE(status.Reason().find("Unknown state processor type"), std::string::npos);
        EXPECT_EQ(stream.Tell(), 4u);
    }
    Bytes shortCode = {1, 2};
    EXPECT_FALSE(Apply(state, shortCode));
    EXPECT_EQ(Take(state), before);
    EXPECT_FALSE(state.m_changed);
    WorldState unset; // never reset: no field block to write into
    Bytes message = Writer().Put<int32_t>(Types::ShaderVariant).Put<int32_t>(1).bytes;
    EXPECT_FALSE(Apply(unset, message));
}

// Every family: the sound message is applied and sets the changed flag; every shorter
// prefix of it is refused and leaves the state as it was.
TEST(StateProcessors, CutBodiesLeaveTheStateAsItWas)
{
    for (Sample& sample : Samples())
    {
        SCOPED_TRACE(sample.name);
        WorldState state = Fresh();
        const Snapshot before = Take(state);
        for (size_t length = 4; length < sample.message.size(); ++length)
        {
            Bytes cut(sample.message.begin(), sample.message.begin() + std::ptrdiff_t(length));
            const Ve::Status status = Apply(state, cut);
            ASSERT_FALSE(StateProcessorRegister::CanContinue(status)) << length;
            ASSERT_FALSE(status.Reason().empty());
            ASSERT_EQ(Take(state), before) << length;
        }
        EXPECT_FALSE(state.m_changed);
        Qe::FileHandle stream = Stream(sample.message);
        EXPECT_TRUE(StateProcessorRegister::ProcessState(&state, stream, false).IsOk());
        EXPECT_EQ(stream.Tell(), sample.message.size());
        EXPECT_TRUE(state.m_changed);
        EXPECT_NE(Take(state), before);
    }
}

// Room-wide states given to a peer that may not change them are read past; per-user
// states still apply.
TEST(StateProcessors, DroppedGlobalStatesLeaveTheStateByteForByte)
{
    for (Sample& sample : Samples())
    {
        SCOPED_TRACE(sample.name);
        int32_t code = 0;
        std::memcpy(&code, sample.message.data(), 4);
        const bool global = StateProcessorRegister::GetProcessor(code)->IsGlobalState();
        WorldState state = Fresh();
        const Snapshot before = Take(state);
        Bytes twice = sample.message;
        twice.insert(twice.end(), sample.message.begin(), sample.message.end());
        Qe::FileHandle stream = Stream(twice);
        EXPECT_TRUE(StateProcessorRegister::ProcessState(&state, stream, true).IsOk());
        EXPECT_EQ(stream.Tell(), sample.message.size());
        EXPECT_EQ(Take(state) == before, global);
        EXPECT_EQ(state.m_changed, !global);
        EXPECT_TRUE(StateProcessorRegister::ProcessState(&state, stream, true).IsOk());
        EXPECT_EQ(stream.Tell(), twice.size());
    }
}

// Slots outside 0-31 and numbers that are not finite store nothing, yet the whole body is
// read, so the next message of the stream is read correctly.
TEST(StateProcessors, RefusedValuesKeepTheStreamAligned)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Writer message;
    };
    std::vector<Case> cases;
    for (int32_t slot : {32, -1, 1000})
    {
        Writer w;
        w.Put<int32_t>(Types::HeadTransform).Put<int32_t>(slot);
        cases.push_back({"head transform slot", PutMatrix(w, 1.0f)});
    }
    Writer hands;
    hands.Put<int32_t>(Types::HandleTransforms).Put<int32_t>(40);
    PutMatrix(PutMatrix(hands, 1.0f), 1.0f);
    cases.push_back({"hand transforms slot 40", hands});
    Writer head;
    head.Put<int32_t>(Types::HeadTransform).Put<int32_t>(3);
    cases.push_back({"head matrix with a NaN", PutMatrix(head, 1.0f, nan)});
    Writer project;
    project.Put<int32_t>(Types::ProjectTransformation);
    cases.push_back({"project matrix with infinity",
                     PutMatrix(project, std::numeric_limits<float>::infinity())});
    cases.push_back({"muted slot 35",
                     Writer().Put<int32_t>(Types::MutedUsers).Put<int32_t>(35).Put<uint8_t>(1)});
    cases.push_back(
        {"party mode NaN", Writer().Put<int32_t>(Types::PartyMode).Put<double>(double(nan))});
    cases.push_back(
        {"opacity NaN", Writer().Put<int32_t>(Types::SurfaceGlobalOpacity).Put<float>(nan)});
    Writer names;
    names.Put<int32_t>(Types::UserNames).Put<int32_t>(-3);
    cases.push_back({"user name slot -3", PutString(names, "eve")});
    Writer audio;
    audio.Put<int32_t>(Types::UserAudioBuffer).Put<int32_t>(40).Put<double>(1.0).Put<int32_t>(3000);
    cases.push_back({"voice frame of 3000 bytes, slot 40", audio.Raw(Bytes(3000, 9))});
    Writer longFrame;
    longFrame.Put<int32_t>(Types::UserAudioBuffer)
        .Put<int32_t>(0)
        .Put<double>(1.0)
        .Put<int32_t>(2709);
    cases.push_back({"voice frame of 2709 bytes", longFrame.Raw(Bytes(2709, 9))});
    Writer planes;
    planes.Put<int32_t>(Types::Cutplanes).Put<int32_t>(2).Put<float>(nan);
    cases.push_back({"cut plane NaN", planes.Raw(Bytes(28, 0))});

    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WorldState state = Fresh();
        const Snapshot before = Take(state);
        Bytes stream = c.message.bytes;
        const size_t first = stream.size();
        const Bytes next = Writer().Put<int32_t>(Types::SkyboxID).Put<int32_t>(12).bytes;
        stream.insert(stream.end(), next.begin(), next.end());
        Qe::FileHandle file = Stream(stream);
        const Ve::Status status = StateProcessorRegister::ProcessState(&state, file, false);
        EXPECT_EQ(status.Code(), StateProcessorRegister::k_valueDropped) << status.Reason();
        EXPECT_TRUE(StateProcessorRegister::CanContinue(status));
        EXPECT_EQ(Take(state), before);
        EXPECT_EQ(file.Tell(), first);
        EXPECT_TRUE(StateProcessorRegister::ProcessState(&state, file, false).IsOk());
        EXPECT_EQ(state.Get<int32_t>(WorldStateBlock::SkyboxID), 12);
    }
}

TEST(StateProcessors, CountsAndLengthsBeyondTheBytesLeftAreRefused)
{
    std::vector<Writer> messages;
    messages.push_back(Writer().Put<int32_t>(Types::OpenedProject).Put<int32_t>(-5));
    messages.push_back(
        Writer().Put<int32_t>(Types::OpenedProject).Put<int32_t>(1 << 30).Put<int32_t>(0));
    messages.push_back(Writer().Put<int32_t>(Types::CountingPoints).Put<int32_t>(-1));
    messages.push_back(
        Writer().Put<int32_t>(Types::CountingPoints).Put<int32_t>(0x7FFFFFFF).Put<float>(1));
    messages.push_back(
        Writer().Put<int32_t>(Types::CountingPointColorMap).Put<int32_t>(0x7FFFFFFF));
    messages.push_back(Writer().Put<int32_t>(Types::SurfaceTagOpacities).Put<int32_t>(-2));
    messages.push_back(
        Writer().Put<int32_t>(Types::LengthMeasurements).Put<int32_t>(1).Put<int32_t>(1 << 29));
    messages.push_back(Writer().Put<int32_t>(Types::Cutplanes).Put<int32_t>(-1));
    messages.push_back(Writer().Put<int32_t>(Types::Cutplanes).Put<int32_t>(1 << 28).Put<float>(0));
    messages.push_back(Writer()
                           .Put<int32_t>(Types::UserAudioBuffer)
                           .Put<int32_t>(0)
                           .Put<double>(0)
                           .Put<int32_t>(-4)
                           .Put<int32_t>(0));
    messages.push_back(Writer()
                           .Put<int32_t>(Types::UserAudioBuffer)
                           .Put<int32_t>(0)
                           .Put<double>(0)
                           .Put<int32_t>(100));
    messages.push_back(Writer()
                           .Put<int32_t>(Types::SupplementalImage)
                           .Put<int32_t>(0)
                           .Put<uint64_t>(uint64_t(1) << 62)
                           .Put<int32_t>(0));
    // Rasters: an unknown type, a negative and an enormous size.
    for (auto [type, x, y] :
         {std::tuple{99, 1, 1}, std::tuple{0, -1, 1}, std::tuple{0, 1 << 20, 1 << 20}})
        messages.push_back(Writer()
                               .Put<int32_t>(Types::PaletteRaster)
                               .Put<int32_t>(type)
                               .Put<int32_t>(x)
                               .Put<int32_t>(y)
                               .Put<int32_t>(1 << 20));
    for (Writer& message : messages)
    {
        WorldState state = Fresh();
        const Snapshot before = Take(state);
        const Ve::Status status = Apply(state, message.bytes);
        EXPECT_FALSE(StateProcessorRegister::CanContinue(status)) << message.bytes.size();
        EXPECT_EQ(Take(state), before);
    }
}

TEST(StateProcessors, PerUserValuesGoToTheirSlotsEntry)
{
    WorldState state = Fresh();
    const Bytes before = WorldStateTest::FieldBlock(state);
    Writer w;
    w.Put<int32_t>(Types::HeadTransform).Put<int32_t>(31);
    Bytes head = PutMatrix(w, 5.0f).bytes;
    ASSERT_TRUE(Apply(state, head).IsOk());
    const auto [first, last] = ChangedRange(before, WorldStateTest::FieldBlock(state));
    EXPECT_GE(first, WorldStateBlock::HeadTransform + 31 * 64);
    EXPECT_LE(last, WorldStateBlock::HeadTransform + 31 * 64 + 63);
    EXPECT_EQ(state.Get<glm::mat4>(WorldStateBlock::HeadTransform + 31 * 64), glm::mat4(5.0f));

    // The guarded matrix: zeros leave the placement, anything else replaces it.
    const glm::mat4 placement = state.Get<glm::mat4>(WorldStateBlock::ProjectTransformation);
    Writer zeros;
    zeros.Put<int32_t>(Types::ProjectTransformation);
    Bytes zero = PutMatrix(zeros, 0.0f).bytes;
    ASSERT_TRUE(Apply(state, zero).IsOk());
    EXPECT_EQ(state.Get<glm::mat4>(WorldStateBlock::ProjectTransformation), placement);

    // Bits: slot 3 set, then cleared, the others untouched.
    state.Set<uint32_t>(WorldStateBlock::MutedUsers, 0x80000001u);
    Bytes set = Writer().Put<int32_t>(Types::MutedUsers).Put<int32_t>(3).Put<uint8_t>(1).bytes;
    ASSERT_TRUE(Apply(state, set).IsOk());
    EXPECT_EQ(state.Get<uint32_t>(WorldStateBlock::MutedUsers), 0x80000009u);
    Bytes clear = Writer().Put<int32_t>(Types::MutedUsers).Put<int32_t>(3).Put<uint8_t>(0).bytes;
    ASSERT_TRUE(Apply(state, clear).IsOk());
    EXPECT_EQ(state.Get<uint32_t>(WorldStateBlock::MutedUsers), 0x80000001u);

    // Confetti writes its entry's first nine bytes and leaves the other seven.
    char* block = state.GetFieldData();
    const size_t entry = WorldStateBlock::ConfettiBuffer + 16 * 7;
    std::memset(block + entry, 0xAB, 16);
    Bytes confetti = Writer()
                         .Put<int32_t>(Types::ConfettiBuffer)
                         .Put<int32_t>(7)
                         .Put<double>(2.5)
                         .Put<uint8_t>(1)
                         .bytes;
    ASSERT_TRUE(Apply(state, confetti).IsOk());
    EXPECT_EQ(state.Get<double>(entry), 2.5);
    EXPECT_EQ(state.Get<uint8_t>(entry + 8), 1);
    for (size_t i = 9; i < 16; ++i)
        EXPECT_EQ(uint8_t(block[entry + i]), 0xAB);

    // The tracking hash keeps a zero at its end whatever the peer sent.
    Writer hash;
    hash.Put<int32_t>(Types::MultiTrackingHash).Raw(Bytes(65, 'a'));
    ASSERT_TRUE(Apply(state, hash.bytes).IsOk());
    EXPECT_EQ(std::string(block + WorldStateBlock::MultiTrackingHash), std::string(64, 'a'));
}

TEST(StateProcessors, CutPlanesStoreTheFirstTenAndReadTheRest)
{
    WorldState state = Fresh();
    Writer w;
    w.Put<int32_t>(Types::Cutplanes).Put<int32_t>(12);
    for (int i = 0; i < 48; ++i)
        w.Put<float>(float(i + 1));
    w.Put<int32_t>(Types::FrameHz).Put<uint8_t>(30);
    Qe::FileHandle stream = Stream(w.bytes);
    ASSERT_TRUE(StateProcessorRegister::ProcessState(&state, stream, false).IsOk());
    ASSERT_TRUE(StateProcessorRegister::ProcessState(&state, stream, false).IsOk());
    EXPECT_EQ(state.Get<glm::vec4>(WorldStateBlock::Cutplanes + 16 * 9), glm::vec4(37, 38, 39, 40));
    EXPECT_EQ(state.Get<uint8_t>(WorldStateBlock::FrameHz), 30);
    // The planes after the tenth were read past, not written after the tenth.
    EXPECT_EQ(state.Get<glm::vec4>(WorldStateBlock::HeadTransform), glm::vec4(0.0f));
}

TEST(StateProcessors, VoiceFramesFillTheirRecordAndTheRestIsZero)
{
    WorldState state = Fresh();
    char* audio = state.m_audio.GetPointer();
    std::memset(audio, 0x55, WorldState::k_audioBytes);
    Writer w;
    w.Put<int32_t>(Types::UserAudioBuffer).Put<int32_t>(31).Put<double>(7.25).Put<int32_t>(2708);
    Bytes frame(2708);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 7);
    Bytes message = w.Raw(frame).bytes;
    ASSERT_TRUE(Apply(state, message).IsOk());
    const char* record = audio + 31 * WorldState::k_audioFrameBytes;
    EXPECT_EQ(std::memcmp(record, frame.data(), frame.size()), 0);
    EXPECT_EQ(Bytes(record + 2708, record + 2712), Bytes(4, 0));
    double time = 0;
    std::memcpy(&time, record + 2712, 8);
    EXPECT_EQ(time, 7.25);
    EXPECT_EQ(uint8_t(audio[30 * WorldState::k_audioFrameBytes]), 0x55);
    EXPECT_EQ(uint8_t(record[2720]), 0x55); // the tail after the last record
    // A shorter frame leaves no older samples behind.
    Writer shorter;
    shorter.Put<int32_t>(Types::UserAudioBuffer).Put<int32_t>(31).Put<double>(8.0).Put<int32_t>(2);
    Bytes two = shorter.Raw(Bytes{1, 1}).bytes;
    ASSERT_TRUE(Apply(state, two).IsOk());
    EXPECT_EQ(Bytes(record, record + 4), (Bytes{1, 1, 0, 0}));
}

TEST(StateProcessors, SectionStatesChangeOnlyTheirPart)
{
    WorldState state = Fresh();
    // Tool names of slot 2 in sections 4 and 5.
    Writer tools;
    tools.Put<int32_t>(Types::ToolNames).Put<int32_t>(2);
    PutString(PutString(tools, "cut"), "grab");
    ASSERT_TRUE(Apply(state, tools.bytes).IsOk());
    StateSync::StringList first, second;
    ASSERT_TRUE(WorldStateFields::GetStringListField(state.m_sections, 4, first));
    ASSERT_TRUE(WorldStateFields::GetStringListField(state.m_sections, 5, second));
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first[2], "cut");
    EXPECT_EQ(second[2], "grab");
    EXPECT_EQ(first[1], "");

    // Two strokes, in arrival order.
    for (int32_t n : {1, 2})
    {
        Writer stroke;
        stroke.Put<int32_t>(Types::WhiteboardStrokes);
        for (int i = 0; i < 8; ++i)
            stroke.Put<int32_t>(n);
        ASSERT_TRUE(Apply(state, stroke.Put<float>(1.0f).bytes).IsOk());
    }
    StateSync::WhiteboardStrokes strokes;
    ASSERT_TRUE(WorldStateFields::GetStrokeListField(state.m_sections, 13, strokes));
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].point1.x, 1);
    EXPECT_EQ(strokes[1].point1.x, 2);

    // The drawing node of slot 5, the other 31 left.
    Writer node;
    node.Put<int32_t>(Types::DrawingPoints).Put<int32_t>(5);
    for (int i = 0; i < 10; ++i)
        node.Put<float>(4.0f);
    ASSERT_TRUE(Apply(state, node.Put<uint16_t>(3).Put<int32_t>(1).Put<int32_t>(2).bytes).IsOk());
    StateSync::DrawingPoints nodes;
    ASSERT_TRUE(WorldStateFields::GetDrawingPointListField(state.m_sections, 27, nodes));
    ASSERT_EQ(nodes.size(), 32u);
    EXPECT_EQ(nodes[5].strokeId, 3);
    EXPECT_EQ(nodes[5].width, 4.0f);
    EXPECT_EQ(nodes[4].strokeId, 0);

    // Mesh transforms: set, overwritten, removed by the identity (also when absent).
    auto mesh = [&](const std::string& name, float diagonal)
    {
        Writer w;
        w.Put<int32_t>(Types::IndependentMeshTransforms);
        PutString(w, name);
        Bytes bytes = PutMatrix(w, diagonal).bytes;
        return Apply(state, bytes);
    };
    ASSERT_TRUE(mesh("cortex", 2.0f).IsOk());
    ASSERT_TRUE(mesh("cortex", 3.0f).IsOk());
    StateSync::MeshTransforms transforms;
    ASSERT_TRUE(WorldStateFields::GetMeshTransformsField(state.m_sections, 20, transforms));
    EXPECT_EQ(transforms.at("cortex"), glm::mat4(3.0f));
    ASSERT_TRUE(mesh("cortex", 1.0f).IsOk());
    ASSERT_TRUE(mesh("absent", 1.0f).IsOk());
    ASSERT_TRUE(WorldStateFields::GetMeshTransformsField(state.m_sections, 20, transforms));
    EXPECT_TRUE(transforms.empty());

    // An empty list of texel pairs leaves section 30 holding the count 0.
    Bytes pairs = Writer().Put<int32_t>(Types::MaskIdTexelPairs).Put<int32_t>(0).bytes;
    ASSERT_TRUE(Apply(state, pairs).IsOk());
    StateSync::MaskTexels texels{{1, 2}};
    ASSERT_TRUE(WorldStateFields::GetMaskTexelField(state.m_sections, 30, texels));
    EXPECT_TRUE(texels.empty());

    // A picture of 0 bytes: the name and an empty file.
    Writer picture;
    picture.Put<int32_t>(Types::SupplementalImage);
    ASSERT_TRUE(Apply(state, PutString(picture, "blank").Put<uint64_t>(0).bytes).IsOk());
    EXPECT_EQ(state.m_supplementalImageName, "blank");
    EXPECT_TRUE(state.m_supplementalImage.Valid());
    EXPECT_EQ(state.m_supplementalImage.GetSize(), 0u);
}

TEST(StateProcessors, APictureInSharedBytesKeepsThemInsteadOfACopy)
{
    WorldState state = Fresh();
    Writer w;
    w.Put<int32_t>(Types::SupplementalImage);
    PutString(w, "shared.png");
    w.Put<uint64_t>(5);
    for (char c : std::string("PIXEL"))
        w.Put<char>(c);
    w.Put<int32_t>(Types::SupplementalImage); // a second message follows, cut short
    auto bytes = std::make_shared<Bytes>(w.bytes);
    std::weak_ptr<Bytes> watch = bytes;
    Qe::FileHandle stream(std::make_unique<MemoryFileShared>(bytes, bytes->data(), bytes->size()),
                          "");
    const char* start = reinterpret_cast<const char*>(bytes->data());
    bytes.reset();
    ASSERT_TRUE(StateProcessorRegister::ProcessState(&state, stream, false).IsOk());
    EXPECT_EQ(stream.Tell(), w.bytes.size() - 4);
    EXPECT_EQ(state.m_supplementalImageName, "shared.png");
    ASSERT_EQ(state.m_supplementalImage.GetSize(), 5u);
    EXPECT_EQ(state.m_supplementalImage.GetPointerConst(), start + 4 + 4 + 10 + 8);
    EXPECT_EQ(std::string(state.m_supplementalImage.GetPointerConst(), 5), "PIXEL");
    stream = Qe::FileHandle();
    EXPECT_FALSE(watch.expired()); // the picture holds the frame
    state.m_supplementalImage = Qe::FileHandle();
    EXPECT_TRUE(watch.expired());

    // A length past the shared bytes is refused as from any stream.
    Writer cut;
    cut.Put<int32_t>(Types::SupplementalImage);
    PutString(cut, "cut.png").Put<uint64_t>(6).Put<char>('x');
    auto cutBytes = std::make_shared<Bytes>(cut.bytes);
    Qe::FileHandle cutStream(
        std::make_unique<MemoryFileShared>(cutBytes, cutBytes->data(), cutBytes->size()), "");
    EXPECT_FALSE(StateProcessorRegister::ProcessState(&state, cutStream, false).IsOk());
    EXPECT_EQ(state.m_supplementalImageName, "shared.png");
}

TEST(StateProcessors, PicturesAbove64MiBAreReadPastAndDropped)
{
    WorldState state = Fresh();
    Writer w;
    w.Put<int32_t>(Types::SupplementalImage);
    PutString(w, "huge");
    const size_t size = (size_t(64) << 20) + 1;
    w.Put<uint64_t>(size);
    w.bytes.resize(w.bytes.size() + size, 0);
    const size_t end = w.bytes.size();
    Qe::FileHandle stream = Stream(w.bytes);
    const Ve::Status status = StateProcessorRegister::ProcessState(&state, stream, false);
    EXPECT_EQ(status.Code(), StateProcessorRegister::k_valueDropped);
    EXPECT_EQ(stream.Tell(), end);
    EXPECT_EQ(state.m_supplementalImageName, "");
}
