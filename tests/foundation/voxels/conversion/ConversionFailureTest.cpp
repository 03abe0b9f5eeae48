#include "ConversionTestUtil.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace ConversionTest;

namespace
{
const char* const kInterrupted = "The file is invalid. Conversion process was interrupted.";

// The container left behind does not open: it never claimed to be complete.
void ExpectInterrupted(const VeTest::TempDir& dir, const VeTest::LogCapture& log)
{
    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    EXPECT_EQ(reopened.GetStatus(), ProjectIO::PS_CLOSED);
    EXPECT_TRUE(log.Contains(kInterrupted)) << log.Text();
}

struct FailureCase
{
    const char* name;
    bool arbitraryReads;
    int frames;
    int failAt;
    SyntheticReader::Failure failure;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailingReaderTest : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(FailingReaderTest, LeavesNoProjectThatClaimsToBeComplete)
{
    const FailureCase& c = GetParam();
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    auto reader = std::make_shared<SyntheticReader>(DeepVolume(c.frames), c.arbitraryReads);
    reader->FailFrom(c.failAt, c.failure);
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        ConversionDriverTestAccess::State(driver).maxBlockVoxels = 4096;
        RunConversion(driver, DataProvider(reader), project);
        EXPECT_TRUE(driver.HasFailed());
        EXPECT_EQ(driver.GetPercentage(), 100.0f);
        EXPECT_NE(project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
        EXPECT_TRUE(log.Contains("The conversion stopped: ")) << log.Text();
    }
    ExpectInterrupted(dir, log);
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, FailingReaderTest,
    ::testing::Values(
        FailureCase{"box_throws", true, 1, 10, SyntheticReader::Throw},
        FailureCase{"box_returns_nothing", true, 1, 10, SyntheticReader::Invalid},
        FailureCase{"box_of_wrong_size", true, 1, 10, SyntheticReader::WrongSize},
        FailureCase{"box_throws_in_second_frame", true, 2, 600, SyntheticReader::Throw},
        FailureCase{"box_left_black_with_an_error", true, 1, 10, SyntheticReader::LogsError},
        FailureCase{"plane_throws", false, 1, 10, SyntheticReader::Throw},
        FailureCase{"plane_returns_nothing", false, 1, 10, SyntheticReader::Invalid},
        FailureCase{"plane_of_wrong_size", false, 1, 10, SyntheticReader::WrongSize},
        FailureCase{"plane_throws_in_second_frame", false, 2, 75, SyntheticReader::Throw},
        FailureCase{"plane_left_black_with_an_error", false, 1, 10, SyntheticReader::LogsError},
        FailureCase{"last_plane_left_black_with_an_error", false, 1, 69,
                    SyntheticReader::LogsError}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

class CancelTest : public ::testing::TestWithParam<bool>
{
};

// A run cancelled while a read is under way ends once that read is done; what follows is
// neither read nor written, and the project is left unfinalised.
TEST_P(CancelTest, CancelledRunEndsWithoutFinalisingTheProject)
{
    const bool arbitraryReads = GetParam();
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    auto reader = std::make_shared<SyntheticReader>(DeepVolume(1), arbitraryReads);
    reader->CloseGateAfter(20);
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        ConversionDriverTestAccess::State(driver).maxBlockVoxels = 4096;
        driver.SetInput(DataProvider(reader));
        driver.SetOutput(project);
        driver.StartAsynchronous();
        ASSERT_TRUE(reader->WaitUntilSomeoneWaits());
        EXPECT_LT(driver.GetPercentage(), 98.0f);
        driver.Cancel();
        reader->OpenGate();
        ASSERT_TRUE(WaitForHundred(driver));
        EXPECT_TRUE(driver.HasFailed());
        EXPECT_NE(project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
        EXPECT_TRUE(log.Contains("The conversion was cancelled.")) << log.Text();
    }
    // The reads that waited at the gate may finish, nothing after them starts.
    EXPECT_LT(reader->Reads(), 20 + 2 * int(std::max(1u, std::thread::hardware_concurrency())) + 2);
    ExpectInterrupted(dir, log);
}

INSTANTIATE_TEST_SUITE_P(Conversion, CancelTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "boxes" : "planes"); });

TEST(ConversionFailureTest, RunWithoutInputOrVoxelsFailsAndLeavesTheProjectUninitialised)
{
    for (const bool withInput : {false, true})
    {
        VeTest::TempDir dir;
        VeTest::LogCapture log;
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        if (withInput)
        {
            Volume empty;
            empty.size = glm::ivec3(0, 10, 10);
            driver.SetInput(DataProvider(std::make_shared<SyntheticReader>(empty, true)));
        }
        driver.SetOutput(project);
        driver.Start();
        EXPECT_TRUE(driver.HasFailed());
        EXPECT_EQ(driver.GetPercentage(), 100.0f);
        EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CREATED);
        EXPECT_EQ(project.GetBlockSize(), glm::ivec3(0));
    }
}

// A few bytes declaring 20000^3 voxels would fill the disk for half a day: the run is
// refused before anything is read or written.
TEST(ConversionFailureTest, AVolumeLargerThanTheFreeDiskSpaceIsRefusedBeforeAnyRead)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    Volume huge;
    huge.size = glm::ivec3(20000, 20000, 20000);
    for (const bool arbitraryReads : {true, false})
    {
        auto reader = std::make_shared<SyntheticReader>(huge, arbitraryReads);
        ProjectIO::Project project =
            ProjectIO::CreateProject(dir.Path(), arbitraryReads ? "boxes" : "planes", false);
        ConversionDriver driver;
        RunConversion(driver, DataProvider(reader), project);
        EXPECT_TRUE(driver.HasFailed());
        EXPECT_EQ(driver.GetPercentage(), 100.0f);
        EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CREATED);
        EXPECT_EQ(reader->Reads(), 0);
    }
    EXPECT_TRUE(log.Contains("The conversion stopped: the project may need up to ")) << log.Text();
    EXPECT_TRUE(log.Contains(" MB free")) << log.Text();
}

// The image's pyramid stored uncompressed is what must fit: one byte less free space
// refuses the run, exactly that much lets it finish; a time point added later is checked
// alike. A flat image fills few of the blocks its layout has, and only what it fills counts.
TEST(ConversionFailureTest, TheUncompressedPyramidIsComparedWithTheFreeSpaceOfTheProjectFolder)
{
    struct Case
    {
        Volume volume;
        int64_t pyramidBytes; // every level of the image, each halved (rounding up)
        const char* levels;
    };
    Volume flat;
    flat.size = glm::ivec3(256, 192, 1);
    flat.dataType = ProjectIO::UINT8;
    const Case cases[] = {
        // Blocks of 16 x 12 x 12, 4 levels: 100 x 90 x 70, 50 x 45 x 35, 25 x 23 x 18, 13 x 12 x 9.
        {DeepVolume(1), (100 * 90 * 70 + 50 * 45 * 35 + 25 * 23 * 18 + 13 * 12 * 9) * 2, "4"},
        // Blocks of 64 x 48 x 4, of which the image fills one plane: 3 levels.
        {flat, 256 * 192 + 128 * 96 + 64 * 48, "3"},
    };
    for (const Case& c : cases)
    {
        const int64_t needed = c.pyramidBytes;
        for (const int64_t free : {needed - 1, needed})
        {
            VeTest::TempDir dir;
            VeTest::LogCapture log;
            std::filesystem::path asked;
            ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
            ConversionDriver driver;
            auto& state = ConversionDriverTestAccess::State(driver);
            state.maxBlockVoxels = 4096;
            state.freeDiskSpace = [&asked, free](const std::filesystem::path& folder)
            {
                asked = folder;
                return free;
            };
            RunConversion(driver, DataProvider(std::make_shared<SyntheticReader>(c.volume, true)),
                          project);
            EXPECT_EQ(driver.HasFailed(), free < needed) << free << log.Text();
            EXPECT_EQ(asked, project.GetPathToVegFile().parent_path());
            if (free < needed)
            {
                EXPECT_TRUE(log.Contains(
                    "the project may need up to " + std::to_string((needed + (1 << 20) - 1) >> 20) +
                    " MB (" + c.levels + " resolution level(s), 1 frame(s), uncompressed), but " +
                    asked.string() + " has only "))
                    << log.Text();
                continue;
            }
            // The same again as a second time point, with room for one frame less a byte.
            state.freeDiskSpace = [needed](const std::filesystem::path&) { return needed - 1; };
            driver.AddTimepoint();
            EXPECT_TRUE(driver.HasFailed());
            EXPECT_EQ(project.GetFrameCount(), 1);
        }
    }
}

// A finished project is not converted into again: Init refuses it and nothing is written.
TEST(ConversionFailureTest, ConvertingIntoAFinishedProjectChangesNothing)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    Volume volume = DeepVolume(1);
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        ConversionDriverTestAccess::State(driver).maxBlockVoxels = 4096;
        RunConversion(driver, DataProvider(std::make_shared<SyntheticReader>(volume, true)),
                      project);
        ASSERT_FALSE(driver.HasFailed());

        Volume other = volume;
        other.value = [](int, int, int, int, int) { return 7u; };
        ConversionDriver again;
        ConversionDriverTestAccess::State(again).maxBlockVoxels = 4096;
        again.SetInput(DataProvider(std::make_shared<SyntheticReader>(other, true)));
        again.SetOutput(project);
        again.Start();
        EXPECT_TRUE(again.HasFailed());
    }
    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    ASSERT_NE(reopened.GetStatus(), ProjectIO::PS_CLOSED);
    const ReferencePyramid reference(volume, {16, 12, 12}, 3, 0, false);
    EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
}
} // namespace
