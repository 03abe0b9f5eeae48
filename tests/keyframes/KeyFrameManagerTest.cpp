#include "keyframes/KeyFrameManager.h"

#include "KeyFrameTestSupport.h"
#include "support/ConfigSandbox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using B = StateSync::WorldStateBlock;
using KeyFrameTest::ExpectNear;
using KeyFrameTest::FakeProject;
using KeyFrameTest::FakeServices;
using KeyFrameTest::Head;

void AddMovie(FakeServices& core, std::initializer_list<int32_t> times)
{
    for (int32_t t : times)
    {
        core.world.Set(B::SurfaceGlobalOpacity, float(t) * 0.0001f);
        core.manager->GetKeyFrameTrack(1)->AddKeyFrame(t, 0, true);
    }
}

TEST(KeyFrameManagerTest, PlaybackAdvancesWithItsCarryAndWraps)
{
    FakeServices core;
    KeyFrameManager& m = *core.manager;
    m.Update(1.0f);
    EXPECT_EQ(m.GetTime(), 0) << "inactive key frames do nothing";
    AddMovie(core, {0, 3000});
    m.SetPlayKeyFrameSequence(true);
    EXPECT_TRUE(m.GetAreKeyFramesActive());
    m.Update(0.0166f);
    EXPECT_EQ(m.GetTime(), 16);
    int32_t applied = 0;
    for (int i = 1; i < 60; ++i)
    {
        applied = m.GetTime();
        m.Update(0.0166f);
    }
    // 60 frames of 16.6 ms: 996 ms, the fractions carried on.
    EXPECT_EQ(m.GetTime(), 996);
    // The live state follows the movie at the time applied last.
    const auto& movie = static_cast<const WorldStateTrack&>(*m.GetKeyFrameTrack(1));
    EXPECT_EQ(core.world.Get<float>(B::SurfaceGlobalOpacity),
              movie.Evaluate(applied).Get<float>(B::SurfaceGlobalOpacity));
    EXPECT_GT(core.world.Get<float>(B::SurfaceGlobalOpacity), 0.0f);
    m.SetPlayKeyFrameSequence(false);
    m.SetTime(1234, false);
    m.SetPlayKeyFrameSequence(true);
    m.SetPlayKeyFrameSequence(false);
    EXPECT_EQ(m.GetTime(), 1200);

    FakeServices empty;
    empty.manager->SetPlayKeyFrameSequence(true);
    empty.manager->Update(0.02f);
    EXPECT_EQ(empty.manager->GetTime(), 0) << "an empty movie wraps as soon as time passes 0";
}

TEST(KeyFrameManagerTest, TimeJumpsAndTotals)
{
    FakeServices core;
    KeyFrameManager& m = *core.manager;
    AddMovie(core, {1000, 4000, 9000});
    m.SetTime(2500, false);
    m.SetTime(-1, true);
    EXPECT_EQ(m.GetTime(), 2500);
    EXPECT_EQ(m.GetLastTime(), 0) << "a negative time changes nothing";
    struct Case
    {
        int32_t from;
        bool forward;
        int32_t to;
    };
    for (const Case& c : {Case{2500, true, 4000}, Case{9000, true, 1000}, Case{9500, true, 1000},
                          Case{4000, false, 1000}, Case{1000, false, 9000}, Case{0, false, 9000}})
    {
        m.SetTime(c.from, false);
        m.JumpTimeToKeyFrame(1, c.forward);
        EXPECT_EQ(m.GetTime(), c.to) << c.from << (c.forward ? " forward" : " backward");
    }
    m.JumpTimeToKeyFrame(0, true); // an empty track: nothing
    EXPECT_EQ(m.GetTime(), 9000);
    EXPECT_EQ(m.GetKeyFrameTime(1).time, 9000);
    EXPECT_EQ(m.GetEndTime(), 9000);
    EXPECT_EQ(m.GetTotalTime(), 10000);
    m.SetTime(30000, false);
    EXPECT_EQ(m.GetTotalTime(), 30500);
    EXPECT_EQ(m.GetKeyFrameTrack(2), nullptr);
}

TEST(KeyFrameManagerTest, MovingTheCurrentKeyFrameShiftsTheLaterOnes)
{
    struct Case
    {
        int32_t cursor;
        int32_t newTime;
        std::map<int32_t, int32_t> expected;
    };
    const Case cases[] = {
        {1000, 1500, {{0, 0}, {1500, 0}, {2500, 0}, {4500, 0}}},
        {2000, 1200, {{0, 0}, {1000, 0}, {1200, 0}, {3200, 0}}},
        // Refused (onto the key frame before it): nothing moves.
        {1000, 0, {{0, 0}, {1000, 0}, {2000, 0}, {4000, 0}}},
    };
    for (const Case& c : cases)
    {
        FakeServices core;
        AddMovie(core, {0, 1000, 2000, 4000});
        core.manager->SetTime(c.cursor, false);
        core.manager->SetTimeAndMoveKeyFrame(1, c.newTime);
        EXPECT_EQ(core.manager->GetKeyFrameTrack(1)->GetKeyFrames(), c.expected) << c.cursor;
    }
}

TEST(KeyFrameManagerTest, ResetsAndFrames)
{
    FakeServices core;
    FakeProject project;
    project.frames = 4;
    project.hz = 2.0f;
    core.project = &project;
    KeyFrameManager& m = *core.manager;
    m.SetTime(2600, false);
    ASSERT_FALSE(project.loaded.empty());
    EXPECT_EQ(project.loaded.back(), 1) << "frame 5 of 4 at 2 Hz";
    FakeProject attached;
    attached.frames = 6;
    attached.hz = 1.0f;
    core.attachedProject = &attached;
    m.SetTime(7000, false);
    EXPECT_EQ(project.loaded.back(), 2);  // frame 14 of the larger count 6
    EXPECT_EQ(attached.loaded.back(), 1); // frame 7 of 6
    project.frames = 0;
    attached.frames = 0;
    const size_t loads = project.loaded.size();
    m.SetTime(100, false);
    EXPECT_EQ(project.loaded.size(), loads) << "no frames: nothing to load";
    core.attachedProject = nullptr;

    AddMovie(core, {0, 500});
    m.DeleteAllKeyFrames();
    EXPECT_TRUE(m.GetKeyFrameTrack(1)->GetKeyFrames().empty());
    EXPECT_EQ(project.roiResets, 1);
    EXPECT_EQ(m.GetTime(), 0);

    AddMovie(core, {0, 20000});
    m.SetTime(20000, false);
    m.SetPlayKeyFrameSequence(true);
    m.ResetUserKeyFrames();
    EXPECT_TRUE(m.GetKeyFrameTrack(1)->GetKeyFrames().empty());
    EXPECT_FALSE(m.GetPlayKeyFrameSequence());
    EXPECT_EQ(m.GetTotalTime(), 10000);
    EXPECT_EQ(m.GetAreMenusDirty(), std::make_pair(true, true));

    core.room.SetRotation(1.0f);
    m.SetPlayIntroSequence(true);
    m.ResetCameraTransformation();
    EXPECT_FALSE(m.GetPlayIntroSequence());
    EXPECT_EQ(core.room.GetRotation(), 0.0f);
    EXPECT_EQ(core.room.GetTranslation(), glm::vec3(0, -1.5f, 1.5f));
    ExpectNear(core.camera.GetForward(), glm::vec3(0, 1, 0), 1e-6f);
}

TEST(KeyFrameManagerTest, InAHeadsetTheViewerIsPutInFrontOfTheProject)
{
    // A capture reads its quality setting.
    VeTest::SettingsRestore settings;
    FakeServices core;
    KeyFrameManager& m = *core.manager;
    core.selector.state = 3; // a headset on the virtual display
    core.room.SetTrackedPoint(glm::vec3(0.3f, 0.2f, 1.7f));
    core.room.SetTranslation(glm::vec3(4, 5, 6));
    core.camera.SetDirection(glm::vec3(1, 0, 0));
    const float before = core.room.GetRotation();

    m.SetIsCapturing(true); // a capture keeps the view
    m.ResetCameraTransformation();
    EXPECT_EQ(core.room.GetTranslation(), glm::vec3(4, 5, 6));

    m.SetIsCapturing(false);
    m.ResetCameraTransformation();
    // Looking along +x: the room turns a quarter turn toward +y; the tracked point is moved
    // to x = 0 and to 0.5 past the project's top (0 without a project) along y; z stays 0
    // outside state 2.
    EXPECT_NEAR(std::abs(core.room.GetRotation() - before), 1.5707964f, 1e-5f);
    const glm::vec3 t = core.room.GetTranslation();
    EXPECT_EQ(t.z, 0.0f);
    core.room.SetTranslation(glm::vec3(0.0f));
    const glm::vec3 tracked = core.room.GetTrackedWorldPosition();
    ExpectNear(t, glm::vec3(-tracked.x, -tracked.y - 0.5f, 0.0f), 1e-5f);
}

// The room's nine tour cameras, from test matrices: a loop around the room at eye height.
glm::mat4 TourCamera(int index)
{
    const float angle = 0.7f * float(index);
    return Head(glm::vec3(std::cos(angle) * 2.0f, std::sin(angle) * 2.0f, 1.6f), angle + 1.2f,
                1.2f + 0.05f * float(index));
}

TEST(KeyFrameManagerTest, TheIntroTourLoopsAndTheViewFollowsTheTimeAppliedLast)
{
    FakeServices core;
    KeyFrameManager& m = *core.manager;
    const int32_t times[] = {0, 3000, 6000, 6001, 9000, 9001, 15000, 15001, 19000};
    const std::shared_ptr<ITrack> tour = m.GetKeyFrameTrack(0);
    for (int i = 0; i < 9; ++i)
        tour->AddKeyFrame(times[i], 0, TourCamera(i));
    EXPECT_EQ(tour->GetEndTime(), 19000);
    const CameraTrack& camera = static_cast<const CameraTrack&>(*tour);
    m.SetAreKeyFramesActive(true);
    m.SetPlayIntroSequence(true);
    EXPECT_EQ(m.GetEndTime(), 19000);
    int32_t applied = 0;
    for (int frame = 0; frame < 90; ++frame)
    {
        applied = m.GetTime();
        m.Update(1.0f / 60.0f);
    }
    const CameraKeyFrame expected = camera.Evaluate(applied);
    const glm::vec3 forward = expected.primary.rotation * glm::vec3(0, 0, -1);
    ExpectNear(core.camera.GetForward(), glm::normalize(forward), 1e-5f);
    ExpectNear(core.room.GetTranslation(), expected.primary.position, 1e-6f);
    EXPECT_NEAR(core.room.GetRotation(), std::atan2(forward.y, forward.x), 1e-5f);
    EXPECT_EQ(applied, 1483);
    // The cut at 6000/6001: the first camera held to 6000, the next from 6001.
    ExpectNear(camera.Evaluate(6000).primary.position, glm::vec3(TourCamera(2)[3]), 1e-6f);
    ExpectNear(camera.Evaluate(6001).primary.position, glm::vec3(TourCamera(3)[3]), 1e-6f);

    // Past 19 s the tour starts again.
    m.SetTime(18990, false);
    m.Update(0.02f);
    EXPECT_EQ(m.GetTime(), 0);
    m.SetPlayIntroSequence(false);
    EXPECT_EQ(m.GetTime(), 0);
    EXPECT_EQ(m.GetEndTime(), 0);
}
} // namespace
