// Confetti: the celebration ring, the fall of a burst, parties and streams that peers send
// through the shared state (applied by the state processors as from the network), the
// bound on what peers can start, and the particles drawn in their label colours.
#include "studio/ConfettiManager.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qevr/PlainController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "sharedconstants/LabelPalette.h"
#include "statesync/IStateProcessor.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldState.h"
#include "support/gl/EngineScene.h"
#include "support/gl/TargetDraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace
{
class ConfettiFakes : public ConfettiServices
{
public:
    ConfettiFakes() { world.Reset(); }
    GeometryRenderer* GetGeometryRenderer() override { return renderer; }
    StateSync::WorldState* GetWorldState() override { return &world; }
    Qe::VRWorldTransform* GetVRWorldTransform() override { return &vr; }
    bool IsNarrationPlaying() override { return playing; }
    int GetConnectedSlot() override { return slot; }

    GeometryRenderer* renderer = nullptr;
    StateSync::WorldState world;
    Qe::VRWorldTransform vr;
    bool playing = false;
    int slot = -1;
};

// A peer's state message as the network hands it over: the code, then the body.
class PeerMessage
{
public:
    explicit PeerMessage(int32_t code) { Put(code); }
    template <typename T> PeerMessage& Put(const T& value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        m_bytes.insert(m_bytes.end(), p, p + sizeof(T));
        return *this;
    }
    void ApplyTo(StateSync::WorldState& world)
    {
        Qe::FileHandle stream(std::make_unique<MemoryFileNoCopy>(m_bytes.data(), m_bytes.size()),
                              "");
        ASSERT_TRUE(StateProcessorRegister::ProcessState(&world, stream, false).IsOk());
    }

private:
    std::vector<uint8_t> m_bytes;
};

void Party(StateSync::WorldState& world, double value)
{
    PeerMessage(IStateProcessor::PartyMode).Put(value).ApplyTo(world);
}

void Fire(StateSync::WorldState& world, int32_t slot, double time, bool second)
{
    PeerMessage(IStateProcessor::ConfettiBuffer)
        .Put(slot)
        .Put(time)
        .Put(uint8_t(second))
        .ApplyTo(world);
}

void Hands(StateSync::WorldState& world, int32_t slot, const glm::mat4& first,
           const glm::mat4& second)
{
    PeerMessage(IStateProcessor::HandleTransforms).Put(slot).Put(first).Put(second).ApplyTo(world);
}

glm::mat4 At(const glm::vec3& position)
{
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(position, 1.0f);
    return m;
}
} // namespace

TEST(Confetti, CelebrateThrowsTwoBurstsUpFromEachBorderCellOfTheGrid)
{
    ConfettiManager confetti(nullptr);
    confetti.Celebrate();
    ASSERT_EQ(confetti.GetBursts().size(), 48u);
    std::map<std::pair<int, int>, int> cells;
    for (const ConfettiBurst& burst : confetti.GetBursts())
    {
        const glm::vec3 o = burst.GetOrigin();
        const int i = int(std::lround((o.x + 2.0f) * 1.5f)),
                  j = int(std::lround((o.y + 2.0f) / 0.67f));
        EXPECT_NEAR(o.x, float(i) * 0.6666667f - 2.0f, 1e-5f);
        EXPECT_NEAR(o.y, float(j) * 0.67f - 2.0f, 1e-5f);
        EXPECT_EQ(o.z, 0.0f);
        EXPECT_TRUE(i == 0 || i == 6 || j == 0 || j == 6) << i << "," << j;
        EXPECT_EQ(burst.GetDirection(), glm::vec3(0.0f, 0.0f, 1.0f));
        ++cells[{i, j}];
    }
    EXPECT_EQ(cells.size(), 24u);
    for (const auto& [cell, count] : cells)
        EXPECT_EQ(count, 2);
    // The far corner lies at 2.02 in y, 2 in x.
    EXPECT_TRUE(cells.count({6, 6}));
}

TEST(Confetti, ABurstEndsWhenItsLastParticleFallsBelowTheFloorAndDrawsOnlyWhatIsAbove)
{
    ConfettiFakes services;
    GeometryRenderer renderer;
    services.renderer = &renderer;
    // Whatever the origin, the floor is the world height -0.5.
    for (const float z : {0.0f, 3.0f})
    {
        ConfettiBurst burst(glm::vec3(0.0f, 0.0f, z), glm::vec3(0.0f, 0.0f, 2.0f));
        EXPECT_EQ(burst.GetDirection(), glm::vec3(0.0f, 0.0f, 1.0f)) << "normalised";
        int frames = 0;
        bool done = false;
        while (!done && frames < 10000)
        {
            const size_t before = renderer.GetPointIndices().size();
            done = burst.Update(&renderer, 0.05f);
            ++frames;
            size_t above = 0;
            for (int i = 0; i < ConfettiBurst::k_particles; ++i)
                above += burst.ParticlePosition(i).z > -0.5f ? 1 : 0;
            ASSERT_EQ(renderer.GetPointIndices().size() - before, above) << "frame " << frames;
            EXPECT_EQ(done, !(burst.ParticlePosition(ConfettiBurst::k_particles - 1).z > -0.5f));
        }
        EXPECT_TRUE(done);
        EXPECT_GT(frames, 5) << "a burst flies a while first";
        // The particles spread within a quarter of their speed about the direction.
        ConfettiBurst spread(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        spread.Update(nullptr, 0.5f);
        const float age = spread.GetAge();
        const float reach =
            5.0f * 0.2f * age * 0.25f * (std::pow(100.0f, 1.0f - 2.0f * age) + 10.0f);
        for (int i = 0; i < ConfettiBurst::k_particles; ++i)
        {
            const glm::vec3 p = spread.ParticlePosition(i);
            EXPECT_LE(std::abs(p.x), reach * 1.0001f) << i;
            EXPECT_LE(std::abs(p.y), reach * 1.0001f) << i;
            EXPECT_GT(p.z, 0.0f) << i;
        }
        renderer.Clear(false);
    }
    // A zero direction (an empty controller matrix) throws upwards instead of NaNs.
    ConfettiBurst still(glm::vec3(0.0f), glm::vec3(0.0f));
    still.Update(nullptr, 0.1f);
    for (int i = 0; i < ConfettiBurst::k_particles; ++i)
        EXPECT_FALSE(glm::any(glm::isnan(still.ParticlePosition(i))));
}

TEST(Confetti, APeersPartyCelebratesOnceForEachNewValue)
{
    ConfettiFakes services;
    ConfettiManager confetti(&services);
    const auto frame = [&](float dt = 0.02f)
    {
        confetti.Update(dt);
        services.world.m_changed = false;
    };
    const auto partiesAfter = [&](double value, float seconds)
    {
        Party(services.world, value);
        EXPECT_TRUE(services.world.m_changed);
        confetti.Update(0.0f);
        services.world.m_changed = false;
        const size_t started = confetti.GetBursts().size();
        for (float t = 0.0f; t < seconds; t += 0.1f)
            frame(0.1f);
        return started;
    };
    EXPECT_EQ(partiesAfter(5.0, 2.0f), 48u);
    EXPECT_EQ(partiesAfter(5.0, 0.0f), 48u) << "the same value again starts nothing";
    for (int i = 0; i < 200; ++i)
        frame(0.1f); // all fallen
    ASSERT_TRUE(confetti.GetBursts().empty());
    EXPECT_EQ(partiesAfter(0.0, 2.0f), 0u) << "back to 0 starts nothing";
    EXPECT_EQ(partiesAfter(5.0, 0.0f), 0u) << "nor the previous value after 0";
    EXPECT_EQ(partiesAfter(7.0, 0.0f), 48u);
    // A second new value within the second waits for it, then celebrates once.
    Party(services.world, 8.0);
    confetti.Update(0.02f);
    EXPECT_EQ(confetti.GetBursts().size(), 48u);
    services.world.m_changed = true;
    confetti.Update(1.0f);
    EXPECT_EQ(confetti.GetBursts().size(), 96u);

    // Nothing is read unless the state changed or a narration plays.
    ConfettiManager quiet(&services);
    services.world.m_changed = false;
    quiet.Update(0.02f);
    EXPECT_TRUE(quiet.GetBursts().empty());
    services.playing = true;
    quiet.Update(0.02f);
    EXPECT_EQ(quiet.GetBursts().size(), 48u) << "a playback shows the recorded party";
}

TEST(Confetti, PeerStreamsFollowTheirControllerAndSkipTheOwnSlot)
{
    ConfettiFakes services;
    ConfettiManager confetti(&services);
    const glm::vec3 first(1.0f, 2.0f, 1.0f), second(-1.0f, 0.5f, 1.5f);
    Hands(services.world, 3, At(first), At(second));
    Hands(services.world, 4, At(first + 1.0f), At(second));
    services.slot = 4; // connected as slot 4: its stream comes from the local source
    const auto frame = [&]
    {
        const size_t before = confetti.GetBursts().size();
        confetti.Update(0.0f);
        std::vector<glm::vec3> added;
        for (size_t i = before; i < confetti.GetBursts().size(); ++i)
            added.push_back(confetti.GetBursts()[i].GetOrigin());
        return added;
    };
    Fire(services.world, 3, 10.0, false);
    Fire(services.world, 4, 10.0, false);
    EXPECT_EQ(frame(), std::vector<glm::vec3>{first});
    EXPECT_EQ(confetti.GetBursts()[0].GetDirection(), glm::vec3(0.0f, 0.0f, -1.0f));
    // Both hands firing: the second hand's stream shows.
    Fire(services.world, 3, 11.0, true);
    EXPECT_EQ(frame(), std::vector<glm::vec3>{second});
    // A time change with the flag set stops only the second hand.
    Fire(services.world, 3, 0.0, true);
    EXPECT_EQ(frame(), std::vector<glm::vec3>{first});
    // Outside the session slot 4's stream is a peer's like any other.
    services.slot = -1;
    EXPECT_EQ(frame(), (std::vector<glm::vec3>{first, first + 1.0f}));
    // Without a change (and no playback) no stream is followed.
    services.world.m_changed = false;
    EXPECT_TRUE(frame().empty());
}

TEST(Confetti, PeersFiringEveryFrameForTenSecondsStayWithinTheCap)
{
    ConfettiFakes services;
    ConfettiManager confetti(&services);
    for (int32_t slot = 0; slot < 32; ++slot)
        Hands(services.world, slot, At(glm::vec3(0.0f, 0.0f, 5.0f)), At(glm::vec3(0.0f)));
    size_t most = 0;
    for (int frame = 0; frame < 900; ++frame)
    {
        // Every peer fires anew and starts a new party every frame.
        for (int32_t slot = 0; slot < 32; ++slot)
            Fire(services.world, slot, 1.0 + frame, false);
        Party(services.world, 1.0 + frame);
        confetti.Update(1.0f / 90.0f);
        most = std::max(most, confetti.GetBursts().size());
    }
    EXPECT_LE(most, ConfettiManager::k_maxBursts);
    EXPECT_EQ(most, ConfettiManager::k_maxBursts) << "the streams do fill it";
}

TEST(Confetti, TheLocalSourceStreamsFromTheControllerInTheWorld)
{
    ConfettiFakes services;
    services.vr.SetTranslation(glm::vec3(0.0f, 0.0f, 1.0f));
    ConfettiManager confetti(&services);
    auto controller = std::make_shared<Qe::VR::PlainController>("left");
    controller->SetPosition(glm::vec3(0.5f, 0.0f, 0.0f));
    confetti.SetConfettiSource(controller);
    confetti.Update(0.0f);
    confetti.Update(0.0f);
    ASSERT_EQ(confetti.GetBursts().size(), 2u) << "one burst a frame";
    EXPECT_EQ(confetti.GetBursts()[0].GetOrigin(),
              services.vr.TransformPoint(controller->GetPosition()));
    EXPECT_EQ(confetti.GetBursts()[0].GetDirection(), glm::vec3(0.0f, 0.0f, -1.0f));
    confetti.SetConfettiSource(nullptr);
    confetti.Update(0.0f);
    EXPECT_EQ(confetti.GetBursts().size(), 2u);
}

TEST(Confetti, APartyFromAPeerIsDrawnInLabelColours)
{
    constexpr int kSize = 96;
    VeTest::EngineScene scene{kSize, kSize};
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    Qe::FBO target;
    ASSERT_EQ(target.Init(kSize, kSize, true, false, true, true), 0);
    VeTest::BindAndClear(target, kSize, kSize);
    GeometryRenderer renderer;
    renderer.LoadShaders();
    ConfettiFakes services;
    services.renderer = &renderer;
    ConfettiManager confetti(&services);
    Party(services.world, 3.0);
    confetti.Update(0.0f);
    ASSERT_EQ(confetti.GetBursts().size(), 48u);
    renderer.Clear(false);
    // Half a second on the particles have spread; seen from above.
    confetti.Update(0.5f);
    Qe::Camera camera;
    camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
    camera.SetPosition(glm::vec3(0.0f, 0.0f, 8.0f));
    camera.LookAt(glm::vec3(0.0f));
    camera.SetPerspective(90.0f, 1.0f);
    camera.SetClipPlanes(0.1f, 100.0f);
    camera.UpdateProjectionMatrix();
    renderer.DrawStandalone(camera);
    const std::vector<VeTest::RGBA8> pixels = VeTest::TargetPixels(target, kSize, kSize);
    std::set<int> seen;
    int lit = 0, matched = 0;
    for (const VeTest::RGBA8& p : pixels)
    {
        if (std::max({p.r, p.g, p.b}) <= 20)
            continue;
        ++lit;
        for (int i = 0; i < ConfettiBurst::k_particles; ++i)
        {
            const glm::ivec3 c = GetLabelColorInt(i);
            if (std::abs(p.r - c.r) <= 12 && std::abs(p.g - c.g) <= 12 && std::abs(p.b - c.b) <= 12)
            {
                seen.insert(i);
                ++matched;
                break;
            }
        }
    }
    EXPECT_GT(renderer.GetPointIndices().size(), 900u);
    EXPECT_GT(lit, 100);
    EXPECT_GE(seen.size(), 12u) << "particle i has label colour i";
    // Overlapping and rim pixels mix; a good part still shows one particle's colour.
    EXPECT_GT(matched * 20, lit * 7) << "lit pixels carry label colours";
}
