#include "presentations/PresentationTestRig.h"

#include <gtest/gtest.h>

using namespace PresentationRig;

namespace
{

std::vector<PresentationFile::Narration> Narrations(int count, double seconds = 1.0)
{
    std::vector<PresentationFile::Narration> narrations;
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    for (int i = 0; i < count; ++i)
        narrations.push_back(TimedNarration("n" + std::to_string(i), seconds));
#pragma GCC diagnostic pop
    return narrations;
}
} // namespace

TEST(PresentationSequencing, VersionTwoPlaysItsNarrationsInOrderAndNextOnTheLastEnds)
{
    Fixture rig;
    rig.Store(Presentation("Tour", 2, Narrations(3)));
    ASSERT_TRUE(rig.manager->PlayPresentation("Tour"));
    EXPECT_EQ(rig.narration.player->GetPlayingNarrationName(), "n0");
    for (int i = 1; i < 3; ++i)
    {
        rig.FinishNarration();
        rig.manager->Update();
        EXPECT_EQ(rig.manager->GetPresentationIndex(), i);
        EXPECT_EQ(rig.narration.player->GetPlayingNarrationName(), "n" + std::to_string(i));
    }
    // "Next" on the last narration starts nothing; the following frame ends the presentation.
    rig.manager->PlayNextPresentationItem();
    EXPECT_EQ(rig.narration.player->GetState(), NarrationPlayer::Idle);
    EXPECT_TRUE(rig.services.prompts.empty());
    rig.manager->Update();
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
    ASSERT_EQ(rig.services.prompts.size(), 1u);
    EXPECT_EQ(rig.services.prompts[0].first, "End of Narration");
    EXPECT_EQ(rig.services.prompts[0].second, "You have completed the narration.");
    EXPECT_TRUE(rig.manager->GetCurrentPresentation().narrations.empty());
    // After the end, next and previous find no item to start.
    rig.manager->PlayNextPresentationItem();
    rig.manager->PlayPreviousPresentationItem();
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
}

TEST(PresentationSequencing, AnOrderedPresentationKeepsItsIndicesAndRunsItsModules)
{
    Fixture rig;
    rig.Store(Presentation("Mixed", 5, Narrations(2), {Module("quiz")}, {N, L, N}));
    ASSERT_TRUE(rig.manager->PlayPresentation("Mixed"));
    rig.manager->MoveIndexesForward(2);
    EXPECT_EQ(rig.manager->GetNarrationIndex(), 1);
    EXPECT_EQ(rig.manager->GetLearningModuleIndex(), 1);
    EXPECT_EQ(rig.manager->GetPresentationIndex(), 2);

    rig.manager->MoveIndexesForward(0);
    rig.FinishNarration();
    rig.manager->Update();
    ASSERT_EQ(rig.services.modulesRun, std::vector<std::string>{"quiz"});
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Playing);
    // While the module runs, "next" moves inside it.
    rig.manager->PlayNextPresentationItem();
    EXPECT_EQ(rig.services.nextExercises, 1);
    EXPECT_EQ(rig.manager->GetPresentationIndex(), 1);
    rig.services.moduleRunning = false;
    rig.manager->Update();
    EXPECT_EQ(rig.narration.player->GetPlayingNarrationName(), "n1");
    EXPECT_EQ(rig.manager->GetPresentationIndex(), 2);
}

TEST(PresentationSequencing, AMovieSkipsTheModulesAfterANarration)
{
    Fixture rig;
    rig.Store(Presentation("Movie", 5, Narrations(2), {Module("a"), Module("b")}, {N, L, L, N}));
    ASSERT_TRUE(rig.manager->PlayPresentation("Movie"));
    rig.services.capturing = true;
    rig.FinishNarration();
    rig.manager->Update();
    EXPECT_TRUE(rig.services.modulesRun.empty());
    EXPECT_EQ(rig.narration.player->GetPlayingNarrationName(), "n1");
    EXPECT_EQ(rig.manager->GetLearningModuleIndex(), 2);
    rig.FinishNarration();
    rig.manager->Update();
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
    // The movie ends with the presentation, and the shown slide goes.
    EXPECT_EQ(rig.services.videoEnds, 1);
    EXPECT_EQ(rig.services.displayImageClears, 1);
}

TEST(PresentationSequencing, TheBuildNumberDecidesWhetherAFilePlays)
{
    struct Case
    {
        int32_t build;
        uint32_t minimum;
        bool plays;
    };
    for (const Case& c : {Case{100, 100, true}, Case{100, 101, false}, Case{0, 999, true}})
    {
        Fixture rig;
        PresentationFile file = Presentation("Build", 2, Narrations(1));
        file.header.minBuildNumber = c.minimum;
        rig.Store(file);
        rig.services.buildNumber = c.build;
        EXPECT_EQ(rig.manager->PlayPresentation("Build"), c.plays) << c.build << " " << c.minimum;
        const bool told =
            !rig.services.notifications.empty() &&
            rig.services.notifications[0] == std::pair<std::string, int>("Update Required", 3000);
        EXPECT_EQ(told, !c.plays);
    }
}

TEST(PresentationSequencing, AProtectedFileOpensOnlyWithTheKey)
{
    Fixture rig;
    rig.Store(Presentation("Secret", 5, Narrations(2), {}, {N, N}), "k3y");
    {
        VeTest::LogCapture log;
        EXPECT_TRUE(rig.manager->PlayPresentation("Secret")) << log.Text();
    }
    EXPECT_EQ(rig.manager->GetCurrentPresentation().narrations.size(), 2u);
    rig.manager->StopPlaying();

    for (const std::string key : {"", "wrong"})
    {
        rig.library.SetEncryptionKey(key);
        VeTest::LogCapture log;
        EXPECT_FALSE(rig.manager->PlayPresentation("Secret")) << key;
        EXPECT_TRUE(rig.manager->GetCurrentPresentation().narrations.empty());
        EXPECT_EQ(rig.services.notifications.back().first, "Invalid or Corrupt Narration File");
    }
}

TEST(PresentationSequencing, IndicesThatNameNoItemStartNothing)
{
    Fixture rig;
    // An order naming more items than the file holds, and a start far outside it.
    rig.Store(Presentation("Holes", 5, Narrations(1), {}, {N, N, L, N}));
    rig.Store(Presentation("Old", 2, Narrations(2)));
    rig.Store(Presentation("Modules", 5, {}, {Module("only")}, {L}));
    VeTest::LogCapture log;

    EXPECT_TRUE(rig.manager->PlayPresentation("Old", -4));
    EXPECT_EQ(rig.manager->GetNarrationIndex(), 0);
    rig.manager->SetPresentationIndex(7);
    EXPECT_EQ(rig.narration.player->GetPlayingNarrationName(), "n0");
    rig.manager->SetNarrationIndex(-1);
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);

    EXPECT_TRUE(rig.manager->PlayPresentation("Holes", 99));
    EXPECT_EQ(rig.manager->GetPresentationIndex(), 0);
    rig.FinishNarration();
    rig.manager->Update();
    // The second narration of the order is missing: playback stops there with a reason.
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
    EXPECT_TRUE(log.Contains("no narration 1"));

    // A file of modules only runs them; one without any items is refused.
    EXPECT_TRUE(rig.manager->PlayPresentation("Modules"));
    EXPECT_EQ(rig.services.modulesRun.back(), "only");
    rig.manager->StopPlaying();
    EXPECT_FALSE(rig.manager->PlayPresentation("Missing"));
    rig.manager->SetNarrationIndex(3);
    rig.manager->PlayNextPresentationItem();
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
}

TEST(PresentationSequencing, StoppingOnlyActsWhilePlayingAndTellsTheDashboard)
{
    Fixture rig;
    rig.services.reports = true;
    rig.Store(Presentation("Stop", 5, Narrations(2), {}, {N, N}));
    rig.manager->StopPlaying(true);
    EXPECT_FALSE(rig.manager->GetIsPendingPlay());
    EXPECT_TRUE(rig.services.statuses.empty());

    ASSERT_TRUE(rig.manager->PlayPresentation("Stop", 1));
    rig.manager->Update();
    EXPECT_EQ(rig.services.lastStatus, 1);
    rig.narration.player->PausePlaying();
    rig.manager->Update();
    EXPECT_EQ(rig.services.lastStatus, 2);
    rig.manager->StopPlaying(true);
    EXPECT_TRUE(rig.manager->GetIsPendingPlay());
    EXPECT_EQ(rig.services.lastStatus, 3);
    EXPECT_EQ(rig.manager->GetPresentationIndex(), 0);
    EXPECT_EQ(rig.services.moduleStops, 1);
    EXPECT_EQ(rig.services.slideResets, 1);
}
