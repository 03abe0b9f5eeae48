#include "keyframes/CameraTrack.h"
#include "keyframes/TrackStorage.h"

#include "KeyFrameTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using KeyFrameTest::ExpectNear;
using KeyFrameTest::FakeServices;
using KeyFrameTest::Head;

glm::vec3 PositionAt(const CameraTrack& track, int32_t t)
{
    return track.Evaluate(t).primary.position;
}

TEST(CameraTrackTest, CutsHoldsAndGlides)
{
    FakeServices core;
    CameraTrack track(&core);
    const glm::vec3 a(0, 0, 0), b(1, 2, 0), c(5, 2, 1), d(5, 5, 5);
    track.AddKeyFrame(6000, 0, Head(c, 0.0f));
    track.AddKeyFrame(6001, 0, Head(d, 0.0f));
    // 6000 and 6001 are a cut: the first value until 6001, the second from then on.
    EXPECT_EQ(PositionAt(track, 6000), c);
    EXPECT_EQ(PositionAt(track, 6001), d);
    EXPECT_EQ(PositionAt(track, 9000), d);

    CameraTrack held(&core);
    held.AddKeyFrame(0, 1000, Head(a, 0.0f));
    held.AddKeyFrame(3000, 0, Head(b, 0.5f));
    EXPECT_EQ(PositionAt(held, 0), a);
    EXPECT_EQ(PositionAt(held, 1000), a);
    EXPECT_EQ(PositionAt(held, 4000), b);
    // Past the hold the value glides with u = (t - 1000) / 2000, the track's ends as their
    // own outer points.
    CameraKeyFrame k1, k2;
    k1.primary.position = a;
    k2.primary.position = b;
    k2.primary.rotation = glm::quat_cast(Head(b, 0.5f));
    for (int32_t t : {1500, 2000, 2999})
    {
        const CameraKeyFrame expected = InterpolateCameraKeyFrames(1000, k1, 3000, k2, t, k1, k2);
        ExpectNear(PositionAt(held, t), expected.primary.position, 1e-6f);
        const float u = float(t - 1000) / 2000.0f;
        ExpectNear(PositionAt(held, t), CatmullRomVec3(a, a, b, b, u, 0.5f), 1e-6f);
    }
    EXPECT_EQ(track.GetEndTime(), 6001);
    EXPECT_EQ(CameraTrack(&core).GetEndTime(), 0);
    EXPECT_EQ(CameraTrack(&core).Evaluate(5).primary.rotation, glm::quat(1, 0, 0, 0));
}

TEST(CameraTrackTest, AddingInsideAHoldReplacesOrInserts)
{
    FakeServices core;
    CameraTrack track(&core);
    track.AddKeyFrame(1000, 500, Head(glm::vec3(1, 0, 0), 0.0f));
    track.AddKeyFrame(1200, 100, Head(glm::vec3(2, 0, 0), 0.0f));
    EXPECT_EQ(track.GetKeyFrames(), (std::map<int32_t, int32_t>{{1000, 500}}));
    EXPECT_EQ(PositionAt(track, 1000), glm::vec3(2, 0, 0));
    track.AddKeyFrame(1200, 400, Head(glm::vec3(3, 0, 0), 0.0f));
    EXPECT_EQ(track.GetKeyFrames(), (std::map<int32_t, int32_t>{{1000, 500}, {1200, 400}}));
}

TEST(CameraTrackTest, SpansMovesAndDeletes)
{
    FakeServices core;
    CameraTrack track(&core);
    track.AddKeyFrame(0, 0, Head(glm::vec3(0), 0.0f));
    track.AddKeyFrame(1000, 200, Head(glm::vec3(1), 0.0f));
    track.AddKeyFrame(3000, 0, Head(glm::vec3(3), 0.0f));
    struct Case
    {
        int32_t time;
        int32_t spanTime, spanHold;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{500, -1, -1}, Case{1000, 1000, 200},
                          Case{1199, 1000, 200}, Case{1200, -1, -1}, Case{3000, 3000, 0}})
    {
        const KeyFrameSpan span = track.GetKeyFrameSpan(c.time);
        EXPECT_EQ(span.time, c.spanTime) << c.time;
        EXPECT_EQ(span.hold, c.spanHold) << c.time;
    }
    const auto before = track.GetKeyFrames();
    // Onto a neighbour, into the hold of the one before, reaching the next one, negative,
    // or from a time no key frame covers: refused, nothing changes.
    EXPECT_FALSE(track.MoveKeyFrame(1000, 3000, 0));
    EXPECT_FALSE(track.MoveKeyFrame(1000, 0, 0));
    EXPECT_FALSE(track.MoveKeyFrame(3000, 1100, 0));
    EXPECT_FALSE(track.MoveKeyFrame(1000, 2900, 200));
    EXPECT_FALSE(track.MoveKeyFrame(0, -5, 0));
    EXPECT_FALSE(track.MoveKeyFrame(500, 600, 0));
    EXPECT_EQ(track.GetKeyFrames(), before);
    // Inside its own hold the key frame is found; it takes the new time, value and hold.
    EXPECT_TRUE(track.MoveKeyFrame(1100, 2000, 50));
    EXPECT_EQ(track.GetKeyFrames(), (std::map<int32_t, int32_t>{{0, 0}, {2000, 50}, {3000, 0}}));
    EXPECT_EQ(PositionAt(track, 2000), glm::vec3(1));
    EXPECT_TRUE(track.MoveKeyFrame(2000, 2000, 70));
    EXPECT_EQ(track.GetKeyFrameSpan(2000).hold, 70);
    track.DeleteKeyFrame(2010);
    EXPECT_EQ(track.GetKeyFrames(), (std::map<int32_t, int32_t>{{0, 0}, {3000, 0}}));
}

TEST(CameraTrackTest, AppliesThePoseToTheView)
{
    FakeServices core;
    CameraTrack track(&core);
    const glm::mat4 pose = Head(glm::vec3(1, 2, 3), 0.8f, 0.3f);
    track.AddKeyFrame(0, 0, pose);
    track.SetTime(0);
    const glm::vec3 forward = -glm::vec3(pose[2]);
    ExpectNear(core.camera.GetForward(), glm::normalize(forward), 1e-5f);
    EXPECT_NEAR(core.room.GetRotation(), std::atan2(forward.y, forward.x), 1e-5f);
    ExpectNear(core.room.GetTranslation(), glm::vec3(1, 2, 3), 1e-6f);

    // Looking straight down has no yaw: the room keeps its turn, nothing is NaN.
    core.room.SetRotation(0.25f);
    CameraTrack down(&core);
    down.AddKeyFrame(0, 0, glm::mat4(1.0f));
    down.SetTime(0);
    EXPECT_FLOAT_EQ(core.room.GetRotation(), 0.25f);
}

TEST(CameraTrackTest, StoredTrackComesBackAndOnlyAfterLoad)
{
    VeTest::TempDir folder;
    ProjectIO::DBAccessor store = ProjectIO::DBAccessor::Open(folder.Path() / "meta", true);
    ASSERT_TRUE(store.IsOpen());
    ASSERT_TRUE(store.PutRaw("default::cameraTrack", "old"));
    FakeServices core;
    {
        CameraTrack track(&core);
        track.AddKeyFrame(0, 0, Head(glm::vec3(1), 0.1f));
        EXPECT_FALSE(store.Exists("default::cameraValueTrack")) << "saved before Load";
        track.Load(store);
        EXPECT_FALSE(store.Exists("default::cameraTrack"));
        EXPECT_TRUE(track.GetKeyFrames().empty());
        track.AddKeyFrame(0, 250, Head(glm::vec3(1), 0.1f));
        track.AddKeyFrame(900, 0, Head(glm::vec3(2, 3, 4), 1.0f));
    }
    std::string bytes;
    ASSERT_TRUE(store.GetRaw("default::cameraValueTrack", bytes));
    EXPECT_EQ(bytes.size(), 4u + 2u * 72u);
    CameraTrack again(&core);
    again.Load(store);
    EXPECT_EQ(again.GetKeyFrames(), (std::map<int32_t, int32_t>{{0, 250}, {900, 0}}));
    ExpectNear(PositionAt(again, 900), glm::vec3(2, 3, 4), 0.0f);
    again.DeleteAllKeyFrames();
    EXPECT_FALSE(store.Exists("default::cameraValueTrack"));
}

// The stored bytes of a camera track with these times, holds and the first float of each
// key frame.
std::string CameraBytes(int32_t count, const std::vector<std::array<float, 3>>& entries)
{
    std::string out(reinterpret_cast<const char*>(&count), 4);
    for (const auto& [time, hold, x] : entries)
    {
        const int32_t t = int32_t(time), h = int32_t(hold);
        float pose[16] = {x, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1};
        out.append(reinterpret_cast<const char*>(&t), 4);
        out.append(reinterpret_cast<const char*>(pose), sizeof(pose));
        out.append(reinterpret_cast<const char*>(&h), 4);
    }
    return out;
}

TEST(CameraTrackTest, DamagedStoredTrackLoadsEmptyWithOneReason)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const std::string good = CameraBytes(2, {{0, 0, 1}, {500, 10, 2}});
    const Case cases[] = {
        {"negative count", CameraBytes(-1, {})},
        {"huge count", CameraBytes(0x7fffffff, {{0, 0, 1}})},
        {"count beyond the bytes", CameraBytes(3, {{0, 0, 1}, {500, 0, 2}})},
        {"stray bytes", good + "x"},
        {"cut short", good.substr(0, good.size() - 3)},
        {"times out of order", CameraBytes(2, {{500, 0, 1}, {0, 0, 2}})},
        {"negative time", CameraBytes(1, {{-5, 0, 1}})},
        {"negative hold", CameraBytes(1, {{5, -1, 1}})},
        {"NaN pose", CameraBytes(1, {{0, 0, nan}})},
        {"empty value", std::string()},
    };
    VeTest::TempDir folder;
    ProjectIO::DBAccessor store = ProjectIO::DBAccessor::Open(folder.Path() / "meta", true);
    FakeServices core;
    for (const Case& c : cases)
    {
        EXPECT_FALSE(KeyFrameStorage::DecodeCameraTrack(c.bytes.data(), c.bytes.size())) << c.name;
        ASSERT_TRUE(store.PutRaw("default::cameraValueTrack", c.bytes));
        VeTest::LogCapture log;
        CameraTrack track(&core);
        track.AddKeyFrame(7, 0, glm::mat4(1.0f));
        track.Load(store);
        EXPECT_TRUE(track.GetKeyFrames().empty()) << c.name;
        EXPECT_EQ(KeyFrameTest::Occurrences(log.Text(), "W: "), 1u) << c.name << ": " << log.Text();
        EXPECT_TRUE(log.Contains("camera track is damaged")) << c.name;
    }
    // A time stored twice keeps the later record.
    const std::string twice = CameraBytes(2, {{40, 1, 1}, {40, 2, 7}});
    auto decoded = KeyFrameStorage::DecodeCameraTrack(twice.data(), twice.size());
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ(decoded->at(40).hold, 2);
    EXPECT_EQ(decoded->at(40).value.primary.position.x, 7.0f);
    ASSERT_TRUE(KeyFrameStorage::DecodeCameraTrack(good.data(), good.size()));
}
} // namespace
