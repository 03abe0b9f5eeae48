#include "keyframes/WorldStateTrack.h"
#include "keyframes/KeyFrameInterpolation.h"
#include "keyframes/TrackStorage.h"

#include "KeyFrameTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldStateFields.h"
#include "statesync/WorldStateRecord.h"

#include <cstring>
#include <limits>

namespace
{
using B = StateSync::WorldStateBlock;
using KeyFrameTest::ExpectNear;
using KeyFrameTest::FakeServices;
using KeyFrameTest::Head;
using KeyFrameTest::HeadOf;

WorldStateTrack& Movie(FakeServices& core)
{
    return static_cast<WorldStateTrack&>(*core.manager->GetKeyFrameTrack(1));
}

// Key frames at 0 (hold 1000, head at a) and 3000 (head at b) of the live state.
void RecordTwo(FakeServices& core, const glm::vec3& a, const glm::vec3& b)
{
    core.world.Set(B::HeadTransform, Head(a, 0.1f));
    Movie(core).AddKeyFrame(0, 1000, true);
    core.world.Set(B::HeadTransform, Head(b, 1.1f));
    Movie(core).AddKeyFrame(3000, 0, true);
}

TEST(WorldStateTrackTest, StoredKeyFramesAreCopiesThatOutliveLiveChanges)
{
    FakeServices core;
    core.world.Set(B::SurfaceGlobalOpacity, 0.25f);
    Movie(core).AddKeyFrame(0, 0, true);
    core.world.Set(B::SurfaceGlobalOpacity, 0.75f);
    StateSync::WorldStateFields::SetStringField(core.world.m_sections,
                                                StateSync::ShaderUniformsSection, "{}");
    EXPECT_EQ(Movie(core).Evaluate(0).Get<float>(B::SurfaceGlobalOpacity), 0.25f);
    // An evaluated state is a copy too.
    StateSync::WorldState evaluated = Movie(core).Evaluate(0);
    evaluated.Set(B::SurfaceGlobalOpacity, 0.5f);
    EXPECT_EQ(Movie(core).Evaluate(0).Get<float>(B::SurfaceGlobalOpacity), 0.25f);
    // Applying copies into the live state without tying the two together.
    Movie(core).SetTime(0);
    EXPECT_EQ(core.world.Get<float>(B::SurfaceGlobalOpacity), 0.25f);
    EXPECT_TRUE(core.world.m_changed);
    core.world.Set(B::SurfaceGlobalOpacity, 0.9f);
    EXPECT_EQ(Movie(core).Evaluate(0).Get<float>(B::SurfaceGlobalOpacity), 0.25f);
}

TEST(WorldStateTrackTest, TheHeadGlidesOnTheSplineAndCutsAtCloseKeyFrames)
{
    FakeServices core;
    const glm::vec3 a(0, 0, 1.5f), b(2, 1, 1.2f);
    RecordTwo(core, a, b);
    ExpectNear(glm::vec3(HeadOf(Movie(core).Evaluate(700))[3]), a, 0.0f);
    const glm::vec3 at2000(HeadOf(Movie(core).Evaluate(2000))[3]);
    ExpectNear(at2000, CatmullRomVec3(a, a, b, b, 0.5f, 0.5f), 1e-5f);
    EXPECT_GT(glm::length(at2000 - a), 0.1f);

    // 100 ms after the hold ends the state switches; 101 ms apart it blends.
    FakeServices close;
    close.world.Set(B::SurfaceGlobalOpacity, 0.0f);
    Movie(close).AddKeyFrame(0, 0, true);
    close.world.Set(B::SurfaceGlobalOpacity, 1.0f);
    Movie(close).AddKeyFrame(100, 0, true);
    EXPECT_EQ(Movie(close).Evaluate(50).Get<float>(B::SurfaceGlobalOpacity), 0.0f);
    Movie(close).AddKeyFrame(101, 0, true);
    Movie(close).DeleteKeyFrame(100);
    EXPECT_GT(Movie(close).Evaluate(50).Get<float>(B::SurfaceGlobalOpacity), 0.0f);
}

TEST(WorldStateTrackTest, HeadRulesOfAdding)
{
    FakeServices core;
    core.world.Set(B::HeadTransform, Head(glm::vec3(1, 0, 0), 0.0f));
    // The previous camera on an empty track: nothing added, both flags cleared.
    core.manager->SetUsePrevCamera(true);
    core.manager->SetIsCapturingPreview(true);
    Movie(core).AddKeyFrame(0, 0, false);
    EXPECT_TRUE(Movie(core).GetKeyFrames().empty());
    EXPECT_FALSE(core.manager->GetUsePrevCamera());
    EXPECT_FALSE(core.manager->GetIsCapturingPreview());

    // No key frame at or before: the live head.
    Movie(core).AddKeyFrame(1000, 500, false);
    ExpectNear(glm::vec3(HeadOf(Movie(core).Evaluate(1000))[3]), glm::vec3(1, 0, 0), 0.0f);
    ExpectNear(glm::vec3(core.manager->GetLastAddedCameraTransform()[3]), glm::vec3(1, 0, 0), 0.0f);
    // Without keeping the head, a later key frame takes the head of the one before it.
    core.world.Set(B::HeadTransform, Head(glm::vec3(2, 0, 0), 0.0f));
    Movie(core).AddKeyFrame(3000, 0, false);
    ExpectNear(glm::vec3(HeadOf(Movie(core).Evaluate(3000))[3]), glm::vec3(1, 0, 0), 0.0f);
    // Inside a hold the key frame takes the live state and keeps its time and hold.
    core.world.Set(B::SurfaceGlobalOpacity, 0.5f);
    Movie(core).AddKeyFrame(1200, 100, true);
    EXPECT_EQ(Movie(core).GetKeyFrames(), (std::map<int32_t, int32_t>{{1000, 500}, {3000, 0}}));
    EXPECT_EQ(Movie(core).Evaluate(1000).Get<float>(B::SurfaceGlobalOpacity), 0.5f);
    // The previous camera: the head of the last key frame strictly before.
    core.world.Set(B::HeadTransform, Head(glm::vec3(9, 0, 0), 0.0f));
    core.manager->SetUsePrevCamera(true);
    Movie(core).AddKeyFrame(5000, 0, true);
    ExpectNear(glm::vec3(HeadOf(Movie(core).Evaluate(5000))[3]), glm::vec3(1, 0, 0), 0.0f);
    EXPECT_FALSE(core.manager->GetUsePrevCamera());
}

TEST(WorldStateTrackTest, SettingAndDrawingApplyTheMovieOnlyWhenTheTimeMoves)
{
    FakeServices core;
    core.world.Set(B::SurfaceGlobalOpacity, 0.3f);
    Movie(core).SetTime(0);
    EXPECT_EQ(core.world.Get<float>(B::SurfaceGlobalOpacity), 0.3f);
    EXPECT_FALSE(core.world.m_changed) << "an empty track leaves the live state alone";

    KeyFrameTest::FakeProject project;
    core.project = &project;
    RecordTwo(core, glm::vec3(0, 0, 1), glm::vec3(1, 0, 1));
    Movie(core).DrawKeyFrames(2000);
    // Two numbered gizmos and the current one: a rectangle and four edges each.
    EXPECT_EQ(core.renderer.GetLineIndices().size() > 0, true);
    const size_t vertices = core.renderer.GetVertices().size();
    EXPECT_EQ(vertices, 3u * 13u);
    const glm::mat4 head = HeadOf(core.world);
    ExpectNear(glm::vec3(head[3]), glm::vec3(HeadOf(Movie(core).Evaluate(2000))[3]), 1e-6f);
    // The same time again: not applied again.
    core.world.Set(B::HeadTransform, glm::mat4(1.0f));
    Movie(core).DrawKeyFrames(2000);
    EXPECT_EQ(HeadOf(core.world), glm::mat4(1.0f));
    Movie(core).DrawKeyFrames(2001);
    EXPECT_NE(HeadOf(core.world), glm::mat4(1.0f));
}

TEST(WorldStateTrackTest, TheMovieComesBackFromTheStore)
{
    VeTest::TempDir folder;
    const std::filesystem::path meta = folder.Path() / "meta";
    glm::mat4 before(0.0f);
    {
        ProjectIO::DBAccessor store = ProjectIO::DBAccessor::Open(meta, true);
        FakeServices core;
        core.manager->InjectDB(store);
        RecordTwo(core, glm::vec3(0, 0, 1.5f), glm::vec3(2, 1, 1.2f));
        before = HeadOf(Movie(core).Evaluate(2000));
        store.Close();
    }
    ProjectIO::DBAccessor store = ProjectIO::DBAccessor::Open(meta, false);
    std::string bytes;
    ASSERT_TRUE(store.GetRaw("default::worldStateTrack", bytes));
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 2);
    FakeServices core;
    core.manager->InjectDB(store);
    EXPECT_EQ(Movie(core).GetKeyFrames(), (std::map<int32_t, int32_t>{{0, 1000}, {3000, 0}}));
    EXPECT_EQ(HeadOf(Movie(core).Evaluate(2000)), before);
    core.manager->DeleteAllKeyFrames();
    EXPECT_FALSE(store.Exists("default::worldStateTrack"));
}

std::string Int(int32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

std::string Record(StateSync::WorldState& state)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Serialiser s(file, true);
    StateSync::WriteWorldState(s, state);
    return std::string(file.GetPointerConst(), file.GetSize());
}

TEST(WorldStateTrackTest, DamagedStoredMovieLoadsEmptyWithOneReason)
{
    StateSync::WorldState state;
    state.Reset();
    const std::string good = Record(state);
    StateSync::WorldState newer;
    newer.Reset();
    newer.Set(B::Version, int32_t(B::k_version + 1));
    StateSync::WorldState nan;
    nan.Reset();
    nan.Set(B::HeadTransform, glm::mat4(std::numeric_limits<float>::quiet_NaN()));
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"negative count", Int(-3)},
        {"huge count", Int(0x7fffffff) + Int(0) + good + Int(0)},
        {"cut record", Int(1) + Int(0) + good.substr(0, good.size() / 2)},
        {"missing hold", Int(1) + Int(0) + good},
        {"stray bytes", Int(1) + Int(0) + good + Int(0) + "z"},
        {"out of order", Int(2) + Int(500) + good + Int(0) + Int(100) + good + Int(0)},
        {"newer record", Int(1) + Int(0) + Record(newer) + Int(0)},
        {"NaN head", Int(1) + Int(0) + Record(nan) + Int(0)},
        {"negative hold", Int(1) + Int(0) + good + Int(-1)},
    };
    VeTest::TempDir folder;
    ProjectIO::DBAccessor store = ProjectIO::DBAccessor::Open(folder.Path() / "meta", true);
    for (const Case& c : cases)
    {
        EXPECT_FALSE(KeyFrameStorage::DecodeWorldStateTrack(c.bytes.data(), c.bytes.size()))
            << c.name;
        ASSERT_TRUE(store.PutRaw("default::worldStateTrack", c.bytes));
        VeTest::LogCapture log;
        FakeServices core;
        core.manager->InjectDB(store);
        EXPECT_TRUE(Movie(core).GetKeyFrames().empty()) << c.name;
        EXPECT_EQ(KeyFrameTest::Occurrences(log.Text(), "W: "), 1u) << c.name << ": " << log.Text();
        EXPECT_TRUE(log.Contains("movie is damaged")) << c.name;
    }
    const std::string twice = Int(2) + Int(40) + good + Int(1) + Int(40) + good + Int(9);
    auto decoded = KeyFrameStorage::DecodeWorldStateTrack(twice.data(), twice.size());
    ASSERT_TRUE(decoded) << decoded.Reason();
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ(decoded->at(40).hold, 9);
}
} // namespace
