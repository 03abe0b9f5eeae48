// The avatar manager end to end: a participant announces an avatar on a loopback avatar
// service, this instance fetches it once into the cache, checks and uploads it, and draws it
// with the mouth and eyes the morph targets give, compared with a CPU rendering of the
// morphed head.
#include "avatarmanager/AvatarManager.h"
#include "avatarmanager/AvatarServices.h"
#include "configsettings/ConfigManager.h"
#include "online/http/HttpTestUtil.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/GLChecks.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/AvatarModels.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"

#include <atomic>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

using namespace HttpTest;
using namespace std::chrono_literals;

namespace
{
class FakeServices : public AvatarServices
{
public:
    FakeServices() { world.Reset(); }
    const StateSync::WorldState* GetWorldState() const override { return &world; }
    uint32_t GetClientSlots() const override { return slots; }
    int GetLocalSlot() const override { return localSlot; }
    int GetNarrationState() const override { return 0; }
    WebUtils::Service& GetHttpService() override { return http; }

    void Announce(int slot, const std::string& url, uint8_t version)
    {
        StateSync::StringList urls;
        StateSync::WorldStateFields::GetStringListField(world.m_sections,
                                                        StateSync::UserAvatarURLsSection, urls);
        urls.resize(32);
        urls[size_t(slot)] = url;
        ASSERT_TRUE(StateSync::WorldStateFields::SetStringListField(
            world.m_sections, StateSync::UserAvatarURLsSection, urls));
        world.Set<uint8_t>(StateSync::WorldStateBlock::UserAvatarVersions + size_t(slot), version);
        world.m_changed = true;
    }

    StateSync::WorldState world;
    uint32_t slots = 0;
    int localSlot = 3;
    WebUtils::Service http;
};

class AvatarManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        m_services.http.Init(2);
        ConfigManager::SetStringVariable("avatarHostAllowList", "127.0.0.1");
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    // Runs frames until the condition holds (the pool's work and completions in between).
    bool Frames(AvatarManager& avatars, const std::function<bool()>& done)
    {
        return WaitUntil(
            [&]
            {
                avatars.WaitForTasks();
                avatars.Update(0.016f);
                m_services.world.m_changed = true;
                return done();
            },
            10s);
    }

    static std::filesystem::path Cached(const std::string& name)
    {
        return Qe::FileSystem::GetAbsolutePath(std::filesystem::path("avatars") / name,
                                               Qe::Location::LocalAppData);
    }

    // Draws a slot's head 0.5 in front of the camera and returns which pixels it covers.
    std::vector<bool> Covered(AvatarManager& avatars, int slot, float mouth,
                              Avatar::Emotion emotion)
    {
        m_scene.Bind();
        m_scene.Clear(0, 0, 0, 1);
        auto& gl = OpenGL::Get();
        gl.Disable(GL_CULL_FACE);
        gl.Disable(GL_DEPTH_TEST);
        const Qe::Camera camera = VeTest::FrontCamera();
        // The model is turned about y and lowered by 0.648 under the head transform.
        const glm::mat4 head = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.648f, -0.5f));
        avatars.Draw(&camera, slot, head, mouth, emotion);
        std::vector<bool> covered;
        for (const auto& p : m_scene.Pixels())
            covered.push_back(p.r > 100);
        return covered;
    }

    // The CPU rendering: the quad from y = bottom to y = top, x in [-0.1, 0.1], at z = -0.5,
    // seen through a 90-degree square frustum onto 64 x 64 pixels. Pixels within one pixel of
    // an edge are not compared; the share of the others that agree.
    static double Agreement(const std::vector<bool>& covered, float bottom, float top,
                            int* compared)
    {
        auto toPixel = [](float v) { return (v / 0.5f + 1.0f) * 32.0f; };
        const float x0 = toPixel(-0.1f), x1 = toPixel(0.1f), y0 = toPixel(bottom),
                    y1 = toPixel(top);
        int agree = 0;
        *compared = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                const bool inside = cx > x0 + 1 && cx < x1 - 1 && cy > y0 + 1 && cy < y1 - 1;
                const bool outside = cx < x0 - 1 || cx > x1 + 1 || cy < y0 - 1 || cy > y1 + 1;
                if (!inside && !outside)
                    continue;
                ++*compared;
                agree += covered[size_t(y * 64 + x)] == inside ? 1 : 0;
            }
        return *compared ? double(agree) / *compared : 0.0;
    }

    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_state;
    VeTest::ScopedEnv m_stateHome{"XDG_STATE_HOME", m_state.Path().c_str()};
    VeTest::EngineScene m_scene{64, 64};
    FakeServices m_services;
};
} // namespace

TEST_F(AvatarManagerTest, AnAnnouncedAvatarIsFetchedOnceSharedAndDrawnWithItsMouthAndEyes)
{
    const std::string glb = AvatarTest::WriteGlb(AvatarTest::HeadModel());
    TestHttpServer server([&](const ReceivedRequest&, Exchange& exchange)
                          { exchange.Respond(200, glb); });
    AvatarManager avatars(&m_services);
    m_services.slots = 0b1110;
    m_services.Announce(1, server.Url("/models/k7.glb"), 3);
    m_services.Announce(2, server.Url("/models/k7.glb"), 3);
    m_services.Announce(3, server.Url("/models/own.glb"), 0); // the local slot: never fetched

    ASSERT_TRUE(
        Frames(avatars, [&] { return avatars.HasUserAvatar(1) && avatars.HasUserAvatar(2); }));
    EXPECT_TRUE(std::filesystem::is_regular_file(Cached("k7.3.glb")));
    EXPECT_EQ(avatars.GetSlotModelName(1), "k7.3.glb");
    EXPECT_EQ(avatars.GetSlotModelName(2), "k7.3.glb");
    EXPECT_EQ(avatars.GetModelCount(), 1u) << "one model per URL and version";
    EXPECT_FALSE(avatars.HasUserAvatar(3));
    EXPECT_FALSE(avatars.HasUserAvatar(-1));
    // More frames cost no request.
    for (int i = 0; i < 5; ++i)
        avatars.Update(0.016f);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target.rfind(
                  "/models/k7.glb?useHands=false&morphTargets=mouthOpen,", 0),
              0u);

    // Mouth 0.5 gives the mouth target weight 2: the lower edge drops from -0.1 to -0.3.
    int compared = 0;
    const std::vector<bool> open = Covered(avatars, 1, 0.5f, Avatar::Neutral);
    EXPECT_GE(Agreement(open, -0.3f, 0.1f, &compared), 0.995) << "of " << compared << " pixels";
    // The inactive look shuts the eyes: the upper edge comes down to 0 (mouth closed).
    const std::vector<bool> shut = Covered(avatars, 2, 0.0f, Avatar::Inactive);
    EXPECT_GE(Agreement(shut, -0.1f, 0.0f, &compared), 0.995) << "of " << compared << " pixels";
    // A slot without a model draws nothing.
    const std::vector<bool> none = Covered(avatars, 7, 0.5f, Avatar::Neutral);
    EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);

    // A new version is a new file, fetched once; the old model goes once no slot shows it.
    m_services.Announce(1, server.Url("/models/k7.glb"), 4);
    m_services.Announce(2, server.Url("/models/k7.glb"), 4);
    ASSERT_TRUE(Frames(avatars,
                       [&]
                       {
                           return avatars.GetSlotModelName(2) == "k7.4.glb" &&
                                  avatars.GetSlotModelName(1) == "k7.4.glb";
                       }));
    avatars.Update(0.016f);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(avatars.GetModelCount(), 1u);
}

TEST_F(AvatarManagerTest, RefusedUrlsAndModelsAreNeverRequestedOrDrawn)
{
    VeTest::LogCapture log;
    std::atomic<int> requests{0};
    tinygltf::Model cycle = AvatarTest::HeadModel();
    cycle.nodes.push_back(cycle.nodes[0]);
    cycle.nodes[0].children = {1};
    cycle.nodes[1].children = {0};
    const std::string bad = AvatarTest::WriteGlb(cycle);
    TestHttpServer server(
        [&](const ReceivedRequest&, Exchange& exchange)
        {
            ++requests;
            exchange.Respond(200, bad);
        });
    AvatarManager avatars(&m_services);
    m_services.slots = 0b11110;
    m_services.Announce(1, "file:///etc/passwd", 0);
    m_services.Announce(2, "gopher://127.0.0.1/k7.glb", 0);
    m_services.Announce(4, "http://localhost:" + std::to_string(server.Port()) + "/k7.glb", 0);
    for (int i = 0; i < 5; ++i)
    {
        avatars.Update(0.016f);
        avatars.WaitForTasks();
        m_services.world.m_changed = true;
    }
    EXPECT_EQ(requests.load(), 0);
    EXPECT_TRUE(log.Contains("not an http or https URL"));
    EXPECT_TRUE(log.Contains("\"localhost\" is not an allowed host"));
    // Once per sender, not once per frame.
    const std::vector<std::string> calls = log.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c)
                            { return c.find("slot 1 is refused") != std::string::npos; }),
              1);

    // A model that fails the check: a reason, nothing drawn, its file gone, and the next
    // try only after the back-off.
    m_services.Announce(4, server.Url("/cycle.glb"), 0);
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            avatars.Update(0.016f);
            avatars.WaitForTasks();
            m_services.world.m_changed = true;
            return log.Contains("cycle of nodes");
        },
        10s));
    avatars.Update(0.016f);
    avatars.WaitForTasks();
    avatars.Update(0.016f);
    EXPECT_FALSE(avatars.HasUserAvatar(4));
    EXPECT_FALSE(std::filesystem::exists(Cached("cycle.0.glb")));
    for (int i = 0; i < 10; ++i)
    {
        m_services.world.m_changed = true;
        avatars.Update(0.016f);
        avatars.WaitForTasks();
    }
    EXPECT_EQ(requests.load(), 1) << "retried only after 5 s";
    EXPECT_EQ(avatars.GetModelCount(), 0u);
}

TEST_F(AvatarManagerTest, TheOwnAvatarsVersionsCountOnAndWrap)
{
    const std::string glb = AvatarTest::WriteGlb(AvatarTest::HeadModel());
    TestHttpServer server([&](const ReceivedRequest&, Exchange& exchange)
                          { exchange.Respond(200, glb); });
    AvatarManager avatars(&m_services);
    const std::string url = server.Url("/me.glb");
    ASSERT_TRUE(avatars.DownloadAvatar(url));
    EXPECT_EQ(ConfigManager::GetStringVariable("avatarGlbURL"), url);
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 0);
    ASSERT_TRUE(Frames(avatars, [&] { return avatars.HasUserAvatar(-1); }));
    EXPECT_TRUE(std::filesystem::is_regular_file(Cached("avatar.glb")));
    // The same URL again moves the version on and wraps after 255; another restarts at 0.
    ConfigManager::SetIntVariable("avatarGlbVersion", 254);
    ASSERT_TRUE(avatars.DownloadAvatar(url));
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 255);
    ASSERT_TRUE(avatars.DownloadAvatar(url));
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 0);
    ASSERT_TRUE(avatars.DownloadAvatar(url));
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 1);
    ASSERT_TRUE(avatars.DownloadAvatar(server.Url("/other.glb")));
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 0);
    avatars.WaitForTasks();
    avatars.Update(0.016f);

    avatars.DeleteAvatar();
    EXPECT_FALSE(std::filesystem::exists(Cached("avatar.glb")));
    EXPECT_EQ(ConfigManager::GetStringVariable("avatarGlbURL"), "");
    EXPECT_TRUE(avatars.HasUserAvatar(-1)) << "a loaded model stays until the end";
}
