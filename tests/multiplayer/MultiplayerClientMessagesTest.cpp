// The update methods without a network: the bytes each message carries (read back from a
// recording), what each applies locally in which state, and a recording replayed through
// the state processors rebuilding the recorder's state.
#include "MultiplayerTestSupport.h"

#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/RecordReader.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/IStateProcessor.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{
using namespace MultiplayerTest;
using B = StateSync::WorldStateBlock;
using T = IStateProcessor;

class Recorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.Reset();
        client.Record(recording);
    }
    // The messages recorded so far (Update writes the frame's datagram).
    std::vector<Multiplayer::RecordedMessage> Messages()
    {
        client.Update(0.25f);
        return Multiplayer::ReadRecordedMessages(
            reinterpret_cast<const uint8_t*>(recording.GetPointerConst()), recording.GetSize());
    }

    StateSync::WorldState world;
    MultiplayerClient client{&world};
    Qe::FileHandle recording{std::make_unique<MemoryFileAppenable>(), ""};
};

TEST_F(Recorder, EachMethodRecordsItsReferenceEncoding)
{
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(4, 5, 6, 1);
    Bytes hash(65, 0);
    hash[0] = 'a';
    hash[1] = 'b';
    Bytes mesh;
    PutText(mesh, "skull");
    Put(mesh, m);
    Bytes tools = Values(int32_t(0));
    PutText(tools, "pen");
    PutText(tools, "saw");
    Bytes texels = Values(int32_t(2), uint16_t(3), uint32_t(70000), uint16_t(4), uint32_t(9));
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::vector<Bytes> expected;
    };
    const std::vector<Case> cases = {
        {"ShaderVariant",
         [&] { client.UpdateShaderVariant(3); },
         {Message(T::ShaderVariant, Values(int32_t(3)))}},
        {"ProjectTransform",
         [&] { client.UpdateProjectTransform(m); },
         {Message(T::ProjectTransformation, Values(m))}},
        {"TimepointID",
         [&] { client.UpdateTimepointID(4000000000u); },
         {Message(T::TimepointID, Values(uint32_t(4000000000u)))}},
        {"FrameHz", [&] { client.UpdateFrameHz(24); }, {Message(T::FrameHz, Values(uint8_t(24)))}},
        {"HeadTransform (slot 0 while recording)",
         [&] { client.UpdateHeadTransform(m); },
         {Message(T::HeadTransform, Values(int32_t(0), m))}},
        {"ROI",
         [&] {
             client.UpdateROI({glm::vec3(1), glm::vec3(2)}, true, false);
         },
         {Message(T::ROI, Values(glm::vec3(1), glm::vec3(2))), Message(T::RoiLocked, Values(true)),
          Message(T::OverlapMasks, Values(false))}},
        {"MultiTrackingHash",
         [&] { client.UpdateMultiTrackingHash("ab"); },
         {Message(T::MultiTrackingHash, hash)}},
        {"MeshTransforms",
         [&] { client.UpdateMeshTransforms("skull", m); },
         {Message(T::IndependentMeshTransforms, mesh)}},
        {"ToolNames",
         [&] { client.UpdateToolNames("pen", "saw"); },
         {Message(T::ToolNames, tools)}},
        {"MaskTexelByID",
         [&] {
             client.UpdateMaskTexelByID({{3, 70000}, {4, 9}});
         },
         {Message(T::MaskIdTexelPairs, texels)}},
        {"UserAvatarInfo with slot 0",
         [&] { client.UpdateUserAvatarInfo("http://a/b.glb", 7, true); },
         {Message(T::UserAvatarURLs,
                  []
                  {
                      Bytes b = Values(int32_t(0));
                      PutText(b, "http://a/b.glb");
                      return b;
                  }()),
          Message(T::UserAvatarVersions, Values(int32_t(0), uint8_t(7)))}},
        {"SpinData", [&] { client.UpdateSpinData(true); }, {Message(T::SpinData, Values(true))}},
    };
    size_t seen = 0;
    for (const Case& c : cases)
    {
        c.call();
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), seen + c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(messages[seen + i].bytes, c.expected[i]) << c.name;
        seen = messages.size();
    }
}

TEST_F(Recorder, APictureIsRecordedByItsNameWithoutItsBytes)
{
    Qe::FileHandle picture(std::make_unique<MemoryFileAppenable>(), "");
    const std::string bytes(5000, 'p');
    picture.Write(bytes.data(), bytes.size());
    client.UpdateSupplementalImage("slide.png", picture);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    Bytes body;
    PutText(body, "slide.png");
    Put(body, uint64_t(0));
    EXPECT_EQ(messages[0].bytes, Message(T::SupplementalImage, body));
    // The recorder's own world state holds the name and an empty picture.
    EXPECT_EQ(world.m_supplementalImageName, "slide.png");
    ASSERT_TRUE(world.m_supplementalImage.Valid());
    EXPECT_EQ(world.m_supplementalImage.GetSize(), 0u);
}

TEST_F(Recorder, ListsAreRecordedAtOnceAndCutPlanesAlwaysCountTen)
{
    client.UpdateShaderVariant(1); // waits for the frame's datagram
    StateSync::CountingPoints points(2);
    points[1].position = glm::vec3(3, 4, 5);
    client.UpdateCountingPoints(points);
    std::vector<glm::vec4> planes(3, glm::vec4(1, 0, 0, 2));
    client.UpdateCutplanes(planes);
    EXPECT_EQ(planes.size(), 10u);
    EXPECT_EQ(planes[9], glm::vec4(0.0f));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].code, T::CountingPoints) << "a list goes ahead of the queued messages";
    Qe::FileHandle reference(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Write(reference, points);
    const auto* p = reinterpret_cast<const uint8_t*>(reference.GetPointerConst());
    EXPECT_EQ(messages[0].bytes, Message(T::CountingPoints, Bytes(p, p + reference.GetSize())));
    EXPECT_EQ(messages[1].code, T::ShaderVariant);
    EXPECT_EQ(messages[2].bytes.size(), 4u + 4u + 160u);
    EXPECT_EQ(At<int32_t>(messages[2].bytes, 4), 10);
    EXPECT_EQ(messages[0].time, 0.0) << "written when sent, before the frame's time";
    EXPECT_EQ(messages[1].time, 0.25);
}

TEST_F(Recorder, AReplayedRecordingRebuildsTheRecordedState)
{
    glm::mat4 m(2.0f);
    m[3] = glm::vec4(1, 1, 1, 1);
    client.UpdateProjectTransform(m);
    client.UpdateMeshTransform(m);
    client.UpdateColorMatrix(glm::ivec4(1, 2, 3, 4));
    client.UpdateShaderVariant(5);
    client.UpdateSurfaceGlobalOpacity(0.5f);
    client.UpdateIsRoomOn(true);
    client.UpdateSkyboxID(3);
    client.UpdateNarrationMenuState(uint16_t(1 << 8));
    client.UpdateNarrationViewerPosition(glm::vec3(1, 2, 3));
    client.UpdateHeadTransform(m);
    client.UpdateHandleTransforms(m, glm::mat4(3.0f));
    client.UpdateAvatarEmotion(2);
    client.UpdateConfetti(1.5, true);
    client.UpdateHardwareType(4);
    client.UpdateRightRadialSelection(6);
    client.UpdateCutplaneAngleOffset(0.25f);
    client.UpdateUserColor(0x11223344);
    client.UpdateUserAffiliation("lab");
    client.UpdateOpenedProject("brain");
    client.UpdateShaderUniforms("{\"gain\":2}");
    client.UpdateSurfaceTagOpacities({{"cortex", 0.3f}});
    client.UpdateCountingPointColorMap({{1, 0xFF0000}});
    client.UpdateTransferFunctionOpacity({{0.0f, 0.0f}, {1.0f, 1.0f}});
    client.UpdateMeshTransforms("skull", m);
    client.UpdateMeshTransforms("jaw", m);
    client.UpdateMeshTransforms("jaw", glm::mat4(1.0f)); // the identity removes the entry
    client.UpdateSelectedMesh("skull");
    WhiteboardStroke stroke;
    stroke.radius = 2.0f;
    client.UpdateWhiteboardStrokes(stroke);
    std::vector<glm::vec4> planes{glm::vec4(0, 0, 1, 5)};
    client.UpdateCutplanes(planes);
    const auto messages = Messages();
    ASSERT_FALSE(messages.empty());

    StateSync::MeshTransforms meshes;
    StateSync::WorldStateFields::GetMeshTransformsField(
        world.m_sections, StateSync::IndependentMeshTransformsSection, meshes);
    EXPECT_EQ(meshes.size(), 1u);
    EXPECT_EQ(client.GetRecordedProjects(), std::set<std::string>{"brain"});

    StateSync::WorldState replayed;
    replayed.Reset();
    for (const auto& message : messages)
    {
        std::vector<uint8_t> bytes = message.bytes;
        Qe::FileHandle stream(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), "");
        ASSERT_TRUE(StateProcessorRegister::ProcessState(&replayed, stream, false));
    }
    EXPECT_EQ(Bytes(replayed.GetFieldData(), replayed.GetFieldData() + B::k_size),
              Bytes(world.GetFieldData(), world.GetFieldData() + B::k_size));
    EXPECT_EQ(StateSync::SerialiseSections(replayed.m_sections),
              StateSync::SerialiseSections(world.m_sections));
}

TEST(ClientAlone, AppliesLocallyAndHonoursNarrationPlayback)
{
    StateSync::WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    client.UpdateShaderVariant(3);
    EXPECT_EQ(world.Get<int32_t>(B::ShaderVariant), 3);
    const uint8_t roomOn = world.Get<uint8_t>(B::IsRoomOn);
    client.UpdateIsRoomOn(!roomOn); // applied only while recording
    EXPECT_EQ(world.Get<uint8_t>(B::IsRoomOn), roomOn);
    client.UpdateHardwareType(5); // slot 0 whatever the slot
    EXPECT_EQ(world.Get<uint8_t>(B::HardwareType), 5);

    client.SetIsNarrationPlaying(true);
    client.UpdateShaderVariant(8);
    client.UpdateHeadTransform(glm::mat4(7.0f));
    EXPECT_EQ(world.Get<int32_t>(B::ShaderVariant), 3);
    EXPECT_EQ(world.Get<glm::mat4>(B::HeadTransform), glm::mat4(0.0f));
    client.UpdateHardwareType(6); // never ignored
    EXPECT_EQ(world.Get<uint8_t>(B::HardwareType), 6);
    client.SetIsNarrationPlaying(false);

    std::vector<glm::vec4> none;
    client.UpdateCutplanes(none); // an empty list stores nothing but still becomes ten
    EXPECT_EQ(none.size(), 10u);
    client.UpdateRotationCount(3);
    EXPECT_EQ(world.Get<int32_t>(B::RotationCount), 3);

    // The user's own changes are stored, not received: the scene is not told to read them
    // back over what its projects and tools hold.
    StateSync::CountingPoints points(2);
    points[1].position = glm::vec3(3, 4, 5);
    client.UpdateCountingPoints(points);
    client.UpdateOpenedProject("cube");
    StateSync::CountingPoints stored;
    ASSERT_TRUE(StateSync::WorldStateFields::GetCountingPointsField(
        world.m_sections, StateSync::CountingPointsSection, stored));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].position, glm::vec3(3, 4, 5));
    std::string opened;
    StateSync::WorldStateFields::GetStringField(world.m_sections, StateSync::OpenedProjectSection,
                                                opened);
    EXPECT_EQ(opened, "cube");
    EXPECT_FALSE(world.m_changed);
    world.m_changed = true; // and a flag raised by a received state stays raised
    client.UpdateShaderVariant(4);
    EXPECT_TRUE(world.m_changed);
    EXPECT_EQ(client.GetState(), 0);
    EXPECT_EQ(client.GetUserId(), -1);
}
} // namespace
