// Restoring a card through the services the application gives the manager: what is
// shared with the session, what waits, what reopens, and where the user ends up.
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/CardManager.h"
#include "studio/CardServices.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <string>
#include <vector>

namespace
{
struct CallLog
{
    std::vector<std::string> calls;
    void Add(std::string call) { calls.push_back(std::move(call)); }
    bool Has(const std::string& call) const
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

class FakeProject : public CardProject
{
public:
    FakeProject(CallLog& log, std::string who) : m_log(log), m_who(std::move(who)) {}
    void OpenProjectFile(const std::string& path, bool secondary, bool share) override
    {
        m_log.Add(m_who + " open " + path + (secondary ? " secondary" : "") +
                  (share ? " share" : ""));
    }
    void SetProjectName(const std::string& name) override
    {
        this->name = name;
        m_log.Add(m_who + " name " + name);
    }
    void LoadFirstFrame() override { m_log.Add(m_who + " first frame"); }
    void LoadFrame(int frame) override { m_log.Add(m_who + " frame " + std::to_string(frame)); }
    void ApplyRenderSettings(const std::string& json) override
    {
        m_log.Add(m_who + " settings " + json);
    }
    void FadeBoundingBox() override { m_log.Add(m_who + " fade"); }
    void SetDefaultPlacement(const glm::vec3& position, const glm::quat&, const glm::vec3&) override
    {
        placement = position;
        m_log.Add(m_who + " placement");
    }
    void SetFrustum(const glm::vec3&, const glm::mat4&) override { m_log.Add(m_who + " frustum"); }
    void ResetPositionInRoom() override { m_log.Add(m_who + " in room"); }
    int GetChannelCount() const override { return 3; }

    std::string name;
    glm::vec3 placement{0.0f};

private:
    CallLog& m_log;
    std::string m_who;
};

class FakeCardServices : public CardServices
{
public:
    Qe::VRWorldTransform* GetVRWorldTransform() override { return &world; }
    std::optional<CardProjectView> GetCurrentProjectView() override { return current; }
    std::optional<CardProjectView> GetAttachedProjectView() override { return attachedView; }
    bool ShouldNotifyStoreFailure() override { return true; }
    void ShowNotification(const std::string& text) override { notices.push_back(text); }
    void GetSessionProjects(std::string& o, std::string& a) override
    {
        o = opened;
        a = attached;
    }
    bool IsNarrationPlaying() override { return narrationPlaying; }
    bool IsConnected() override { return connected; }
    void ShareProjects(const std::string& o, const std::string& a) override
    {
        shared.emplace_back(o, a);
    }
    void ResetMenus() override { log.Add("reset menus"); }
    std::optional<CardLibraryEntry> FindLibraryEntry(const std::string& name) override
    {
        const auto it = library.find(name);
        if (it == library.end())
            return std::nullopt;
        return it->second;
    }
    bool IsProjectFile(const std::string& path) override { return path.ends_with(".veg"); }
    CardProject* OpenProjectViewer() override
    {
        log.Add("viewer");
        // As the engine's project viewer loads: it seats the user at the room's seat
        // (outside a session), unless the restore asked it to keep the user's place.
        const bool keeps = manager && manager->GetIsKeepingUserPlace();
        viewerKept.push_back(keeps);
        if (!keeps && !connected)
        {
            world.SetRotation(0.0f);
            world.SetTranslation(kSeat);
            cameraDirection = glm::vec3(0.0f, 1.0f, 0.0f);
        }
        return &project;
    }
    CardProject* CreateAttachedProject() override
    {
        log.Add("attach");
        return &second;
    }
    void ReloadProjectMenus(int channels) override { log.Add("menus " + std::to_string(channels)); }
    void SetCameraDirection(const glm::vec3& d) override { cameraDirection = d; }
    void StopIntroSequence() override { log.Add("intro off"); }
    void FinishRestore() override { log.Add("finish"); }

    CallLog log;
    FakeProject project{log, "P"};
    FakeProject second{log, "A"};
    Qe::VRWorldTransform world;
    std::optional<CardProjectView> current, attachedView;
    std::vector<std::string> notices;
    std::string opened, attached = "\n";
    bool narrationPlaying = false, connected = false;
    std::vector<std::pair<std::string, std::string>> shared;
    std::map<std::string, CardLibraryEntry> library{
        {"brain", {"brain", "/data/brain.veg", "uint8"}},
        {"heart", {"heart", "/data/heart.veg", "uint16"}}};
    glm::vec3 cameraDirection{0.0f};
    // Set by the rig: what the viewer asks of the manager that pushes it.
    const CardManager* manager = nullptr;
    // Per push of the viewer: whether it kept the user's place.
    std::vector<bool> viewerKept;
    static constexpr glm::vec3 kSeat{0.0f, -1.5f, 1.5f};
};

void NextRestoreFrame()
{
    TaskManager::GetInstance().RunMainThreadTasks();
}

CardRecord PosedCard()
{
    CardRecord card;
    card.m_projectName = "brain";
    card.m_hasPose = true;
    card.m_user_position = {4.0f, -2.0f, 1.5f};
    // Looking along +y: the view's -z axis turned onto +y.
    card.m_user_rotation = glm::quat_cast(
        glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
    card.m_scene_position = {0.5f, 0.5f, 0.5f};
    card.m_currentFrame = 2;
    card.m_shaderSettings = R"({"ActiveRenderer":1})";
    return card;
}

struct RestoreRig
{
    RestoreRig() { services.manager = &cards; }
    VeTest::TempDir dir;
    FakeCardServices services;
    CardManager cards{&services, dir / "cards"};
};
} // namespace

TEST(CardRestore, APosedCardPutsTheUserWhereItWasTaken)
{
    RestoreRig rig;
    rig.services.opened = "brain";
    // Tracked space has y up; the world z.
    rig.services.world.SetBaseMatrix(
        glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
    rig.services.world.SetTrackedPoint({0.3f, -0.7f, 1.6f});
    rig.services.world.SetRotation(0.4f);
    rig.services.world.SetTranslation({10.0f, 0.0f, 0.0f});
    const CardRecord card = PosedCard();
    rig.cards.RestoreState(card);
    EXPECT_TRUE(rig.services.shared.empty()) << "equal names send nothing";
    EXPECT_TRUE(rig.services.log.calls.empty()) << "the restore waits for the next frame";
    NextRestoreFrame();

    const glm::vec3 tracked = rig.services.world.GetTrackedWorldPosition();
    EXPECT_NEAR(tracked.x, card.m_user_position.x, 1e-4f);
    EXPECT_NEAR(tracked.y, card.m_user_position.y, 1e-4f);
    EXPECT_NEAR(tracked.z, card.m_user_position.z, 1e-4f);
    // The world's forward now looks along the card's view, and so does the camera.
    const glm::vec4 forward = rig.services.world.GetMatrix() * glm::vec4(0, 0, -1, 0);
    EXPECT_NEAR(std::atan2(forward.y, forward.x), glm::radians(90.0f), 1e-4f);
    EXPECT_NEAR(rig.services.cameraDirection.y, 1.0f, 1e-5f);

    const std::vector<std::string> expected = {"reset menus",
                                               "viewer",
                                               "P open /data/brain.veg",
                                               "P in room",
                                               "menus 3",
                                               "P name brain",
                                               "P frame 2",
                                               R"(P settings {"ActiveRenderer":1})",
                                               "P frame 2",
                                               "P fade",
                                               "P placement",
                                               "P frustum",
                                               "P in room",
                                               "intro off",
                                               "finish"};
    EXPECT_EQ(rig.services.log.calls, expected);
    EXPECT_EQ(rig.services.project.placement, card.m_scene_position);
    EXPECT_FALSE(rig.cards.GetIsRestoringSharedCard().first);
}

TEST(CardRestore, ACardWithoutAPoseKeepsTheView)
{
    RestoreRig rig;
    rig.services.opened = "brain";
    rig.services.world.SetTranslation({1.0f, 2.0f, 3.0f});
    rig.services.world.SetRotation(0.7f);
    rig.services.cameraDirection = glm::vec3(0.6f, 0.8f, 0.0f);
    CardRecord card;
    card.m_projectName = "brain";
    card.m_has_2 = true;
    card.m_projectName_2 = "heart";
    card.m_shaderSettings_2 = "{}";
    card.m_currentFrame = 5;
    rig.services.attached = "heart";
    rig.cards.RestoreState(card);
    NextRestoreFrame();
    // The viewer, which would seat the user, was told to keep them where they stood.
    EXPECT_EQ(rig.services.viewerKept, std::vector<bool>{true});
    EXPECT_EQ(rig.services.world.GetTranslation(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(rig.services.world.GetRotation(), 0.7f);
    EXPECT_EQ(rig.services.cameraDirection, glm::vec3(0.6f, 0.8f, 0.0f));
    EXPECT_FALSE(rig.cards.GetIsKeepingUserPlace()) << "only for that push";
    EXPECT_FALSE(rig.services.log.Has("P placement"));
    EXPECT_FALSE(rig.services.log.Has("P frame 5"));
    EXPECT_TRUE(rig.services.log.Has("P first frame"));
    // The second project opens and still takes its render settings.
    EXPECT_TRUE(rig.services.log.Has("A open /data/heart.veg secondary share"));
    EXPECT_TRUE(rig.services.log.Has("A settings {}"));
    EXPECT_FALSE(rig.services.log.Has("A placement"));
    EXPECT_EQ(rig.services.second.name, "heart");
}

// Only a card without a pose restored as a card keeps the user's place; the engine's
// openings by name, and every card with a pose, let the viewer seat the user (a posed card
// then moves them to where it was taken).
TEST(CardRestore, TheViewerSeatsTheUserUnlessAPoselessCardKeepsTheirPlace)
{
    struct Case
    {
        const char* what;
        bool posed;
        bool named;
        CardUserPlace place;
        bool keeps;
    };
    const Case cases[] = {
        {"pose-less card", false, false, CardUserPlace::Keep, true},
        {"pose-less card, named second", false, true, CardUserPlace::Keep, true},
        {"opening by name", false, false, CardUserPlace::Seat, false},
        {"opening by name, named second", false, true, CardUserPlace::Seat, false},
        {"posed card", true, false, CardUserPlace::Keep, false},
        {"posed card, named second", true, true, CardUserPlace::Keep, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RestoreRig rig;
        rig.services.opened = "brain";
        rig.services.world.SetTranslation({1.0f, 2.0f, 3.0f});
        CardRecord card = c.posed ? PosedCard() : CardRecord();
        card.m_projectName = "brain";
        if (c.named)
            rig.cards.RestoreState(card, std::string("heart"), c.place);
        else
            rig.cards.RestoreState(card, false, false, c.place);
        NextRestoreFrame();
        EXPECT_EQ(rig.services.viewerKept, std::vector<bool>{c.keeps});
        EXPECT_FALSE(rig.cards.GetIsKeepingUserPlace());
        const glm::vec3 expected = c.keeps   ? glm::vec3(1.0f, 2.0f, 3.0f)
                                   : c.posed ? card.m_user_position
                                             : FakeCardServices::kSeat;
        const glm::vec3 tracked = rig.services.world.GetTrackedWorldPosition();
        EXPECT_NEAR(glm::distance(tracked, expected), 0.0f, 1e-4f);
        EXPECT_TRUE(rig.services.log.Has("finish"));
    }
}

TEST(CardRestore, OtherProjectsAreSharedFirstAndWaitWhileConnected)
{
    RestoreRig rig;
    rig.services.opened = "liver";
    rig.services.connected = true;
    CardRecord card = PosedCard();
    rig.cards.RestoreState(card, false, false);
    ASSERT_EQ(rig.services.shared.size(), 1u);
    EXPECT_EQ(rig.services.shared[0], std::make_pair(std::string("brain"), std::string("\n")));
    const auto [pending, waiting] = rig.cards.GetIsRestoringSharedCard();
    EXPECT_TRUE(pending);
    EXPECT_EQ(waiting, card);
    NextRestoreFrame();
    EXPECT_TRUE(rig.services.log.calls.empty()) << "nothing restored until the session opens";

    // The opening of the shared project applies it: the session's name wins, and the
    // user's library is not touched (the fake would log a deletion as a call).
    rig.services.opened = "brain (shared)";
    rig.cards.RestoreState(waiting, true, true);
    EXPECT_EQ(rig.services.shared.size(), 1u) << "a card from the session is not shared again";
    NextRestoreFrame();
    EXPECT_TRUE(rig.services.log.Has("P open /data/brain.veg share"));
    EXPECT_EQ(rig.services.library.size(), 2u);
    EXPECT_FALSE(rig.cards.GetIsRestoringSharedCard().first);
    // Connected: the pose is the session's, not restored locally.
    EXPECT_EQ(rig.services.world.GetTranslation(), glm::vec3(0.0f));
}

TEST(CardRestore, ASharedCardUnderTheSessionsNameRenamesOnlyTheOpenProject)
{
    RestoreRig rig;
    rig.services.opened = "peer brain";
    rig.services.attached = "peer heart";
    CardRecord card;
    card.m_projectName = "brain";
    card.m_has_2 = true;
    card.m_projectName_2 = "heart";
    rig.cards.RestoreState(card, true, true);
    NextRestoreFrame();
    EXPECT_EQ(rig.services.project.name, "peer brain");
    EXPECT_EQ(rig.services.second.name, "peer heart");
    EXPECT_EQ(rig.services.library.size(), 2u);
    EXPECT_TRUE(rig.services.shared.empty());
}

// A placeholder opening outside a session: the session names no project (a line feed or
// nothing), and the projects keep their own names rather than becoming a line feed.
TEST(CardRestore, WithoutSessionNamesASharedOpeningKeepsTheProjectsNames)
{
    for (const char* none : {"\n", ""})
    {
        RestoreRig rig;
        rig.services.opened = none;
        rig.services.attached = none;
        CardRecord card;
        card.m_projectName = "brain";
        card.m_has_2 = true;
        card.m_projectName_2 = "heart";
        rig.cards.RestoreState(card, true, true);
        NextRestoreFrame();
        EXPECT_EQ(rig.services.project.name, "brain") << int(none[0]);
        EXPECT_EQ(rig.services.second.name, "heart") << int(none[0]);
    }
}

TEST(CardRestore, NothingIsSharedWhileANarrationPlays)
{
    RestoreRig rig;
    rig.services.opened = "liver";
    rig.services.connected = true;
    rig.services.narrationPlaying = true;
    rig.cards.RestoreState(PosedCard());
    EXPECT_TRUE(rig.services.shared.empty());
    EXPECT_FALSE(rig.cards.GetIsRestoringSharedCard().first);
    NextRestoreFrame();
    EXPECT_TRUE(rig.services.log.Has("P open /data/brain.veg"));
}

TEST(CardRestore, ACardOutsideTheLibraryOnlyResetsTheMenus)
{
    RestoreRig rig;
    CardRecord card;
    card.m_projectName = "unknown";
    rig.cards.RestoreState(card);
    EXPECT_TRUE(rig.cards.GetIsRestoringSharedCard().first);
    NextRestoreFrame();
    EXPECT_EQ(rig.services.log.calls, std::vector<std::string>{"reset menus"});
    EXPECT_FALSE(rig.cards.GetIsRestoringSharedCard().first);
}

TEST(CardRestore, TheNamedFormOpensTheNamedSecondProject)
{
    RestoreRig rig;
    CardRecord card;
    card.m_projectName = "brain";
    card.m_has_2 = true;
    card.m_projectName_2 = "ignored";
    rig.cards.RestoreState(card, std::string("heart"));
    NextRestoreFrame();
    ASSERT_EQ(rig.services.shared.size(), 1u);
    EXPECT_EQ(rig.services.shared[0], std::make_pair(std::string("brain"), std::string("heart")));
    EXPECT_TRUE(rig.services.log.Has("P open /data/brain.veg share"));
    EXPECT_TRUE(rig.services.log.Has("A open /data/heart.veg secondary share"));
    EXPECT_TRUE(rig.services.log.Has("finish"));
}

TEST(CardRestore, ATaskOutlivingItsManagerDoesNothing)
{
    auto rig = std::make_unique<RestoreRig>();
    rig->services.opened = "brain";
    rig->cards.RestoreState(PosedCard());
    rig.reset();
    // The queued restore must not reach the deleted manager or its services (the
    // sanitizer catches a use after free).
    NextRestoreFrame();
}

TEST(CardRestore, TakingACardRecordsTheViewAndBothProjects)
{
    RestoreRig rig;
    CardManager without(nullptr, rig.dir / "other");
    EXPECT_EQ(without.CreateCard(), CardRecord());
    EXPECT_EQ(rig.cards.CreateCard(), CardRecord()) << "no project open";

    rig.services.world.SetTrackedPoint({0.0f, 1.0f, 1.7f});
    rig.services.world.SetTranslation({2.0f, 0.0f, 0.0f});
    CardProjectView current;
    current.name = "brain";
    current.position = {1.0f, 2.0f, 3.0f};
    current.scale = 0.5f;
    current.isVolume = true;
    current.frame = 7;
    current.renderSettings = "{\"a\":1}";
    rig.services.current = current;
    CardProjectView other;
    other.name = "heart";
    other.scale = 2.0f;
    other.renderSettings = "{}";
    rig.services.attachedView = other;
    const CardRecord card = rig.cards.CreateCard();
    EXPECT_TRUE(card.m_hasPose);
    EXPECT_EQ(card.m_user_position, glm::vec3(2.0f, 1.0f, 1.7f));
    EXPECT_EQ(card.m_scene_position, current.position);
    EXPECT_EQ(card.m_scene_scale, glm::vec3(0.5f));
    EXPECT_EQ(card.m_projectName, "brain");
    EXPECT_EQ(card.m_currentFrame, 7);
    EXPECT_EQ(card.m_shaderSettings, "{\"a\":1}");
    EXPECT_EQ(card.m_description, "No Description");
    EXPECT_EQ(card.m_title.size(), 14u);
    EXPECT_EQ(card.m_title.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_TRUE(card.m_has_2);
    EXPECT_EQ(card.m_projectName_2, "heart");
    EXPECT_EQ(card.m_scale_2, glm::vec3(2.0f));
}
