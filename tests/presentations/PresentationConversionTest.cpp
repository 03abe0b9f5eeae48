#include "presentations/PresentationTestRig.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace PresentationRig;

namespace
{
PresentationFile::Narration OldNarration(const std::string& name)
{
    PresentationFile::Narration narration = TimedNarration(name, 2.0);
    narration.narrationFormatVersion = 1;
    narration.seekThumbnails.clear();
    return narration;
}

PresentationFile Reread(Fixture& rig, const std::string& title)
{
    return rig.manager->ReadPresentationFile(fs::path("presentation") / (title + ".vep"),
                                             Qe::Location::ProgramData);
}
} // namespace

TEST(PresentationConversion, AVersionTwoPresentationGetsAnOrderAndIsSavedAsFive)
{
    Fixture rig;
    rig.Store(Presentation("Old", 2, {OldNarration("a"), OldNarration("b")}));
    ASSERT_TRUE(rig.manager->ConvertPresentationToNewFormat("Old"));
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Converting);
    rig.RunUntilIdle();
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
    const PresentationFile saved = Reread(rig, "Old");
    EXPECT_EQ(saved.header.formatVersion, 5);
    EXPECT_EQ(saved.presentationOrder, std::vector<PresentationFile::PresentationItemType>(
                                           2, PresentationFile::NarrationItem));
    ASSERT_EQ(saved.narrations.size(), 2u);
    for (const PresentationFile::Narration& narration : saved.narrations)
        EXPECT_EQ(narration.narrationFormatVersion, 5) << narration.narrationName;

    // Already converted, and a file of no narrations, need no conversion.
    EXPECT_TRUE(rig.manager->ConvertPresentationToNewFormat("Old"));
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
    rig.Store(
        Presentation("Modules", 4, {}, {Module("m")}, {PresentationFile::LearningModuleItem}));
    EXPECT_TRUE(rig.manager->ConvertPresentationToNewFormat("Modules"));
    EXPECT_EQ(Reread(rig, "Modules").header.formatVersion, 5);
}

TEST(PresentationConversion, ANarrationOutOfStepIsNotTakenBack)
{
    Fixture rig;
    rig.Store(Presentation("Old", 2, {OldNarration("a")}));
    ASSERT_TRUE(rig.manager->ConvertPresentationToNewFormat("Old"));
    VeTest::LogCapture log;
    rig.manager->UpdateCurrentNarration(TimedNarration("someone else", 9.0));
    EXPECT_TRUE(log.Contains("PresentationIndex out of sync, we shouldn't be here"));
    EXPECT_EQ(rig.manager->GetCurrentPresentation().narrations[0].narrationDurationSeconds, 2);
    rig.RunUntilIdle();
}

TEST(PresentationConversion, ConvertingEverythingReportsItsProgressAndCanBeCancelled)
{
    for (const bool cancel : {false, true})
    {
        Fixture rig;
        for (const char* title : {"P1", "P2", "P3"})
            rig.Store(Presentation(title, 2, {OldNarration(std::string(title) + "n")}));
        for (const char* name : {"N1", "N2"})
            ASSERT_FALSE(rig.narration.Store(name, NarrationRig::SecondsNarration(1)).empty());
        rig.services.hasProject = true;

        rig.manager->ConvertAllPresentationsToNewFormat();
        std::vector<int> seen;
        std::vector<std::string> names;
        bool asked = false;
        // The task waits on the frames; bounded in frames, each a millisecond at least.
        for (int frame = 0; frame < 30000; ++frame)
        {
            rig.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int percent = int(rig.manager->GetConversionPercentage() + 0.5f);
            if (seen.empty() || seen.back() != percent)
                seen.push_back(percent);
            const std::string name = rig.manager->GetConversionName();
            if (names.empty() || names.back() != name)
                names.push_back(name);
            if (cancel && !asked && rig.manager->GetConversionItemizedProgress().first == 2)
            {
                rig.manager->CancelConversion();
                asked = true;
            }
            if (percent == 100 && rig.manager->GetState() == PresentationManager::Idle)
                break;
        }
        EXPECT_EQ(rig.services.projectCloses, 1);
        if (!cancel)
        {
            EXPECT_EQ(seen, (std::vector<int>{0, 20, 40, 60, 80, 100}));
            EXPECT_EQ(names.back(), "N2.ven");
            EXPECT_EQ(rig.manager->GetConversionItemizedProgress(), std::make_pair(5, 5));
            for (const char* title : {"P1", "P2", "P3"})
                EXPECT_EQ(Reread(rig, title).header.formatVersion, 5) << title;
        }
        else
        {
            // The second completes; the third never starts.
            EXPECT_EQ(seen, (std::vector<int>{0, 20, 100}));
            EXPECT_EQ(Reread(rig, "P2").header.formatVersion, 5);
            EXPECT_EQ(Reread(rig, "P3").header.formatVersion, 2);
            EXPECT_EQ(rig.manager->GetConversionItemizedProgress().first, 2);
        }
    }
}
