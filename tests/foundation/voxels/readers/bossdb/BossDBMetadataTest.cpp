#include "BossDBFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace BossDBTest;
using Strings = std::vector<std::string>;

namespace
{
class BossDBMetadata : public BossDBFixture
{
};

// The one request made to a path below the endpoint, or a failure.
HttpTest::ReceivedRequest RequestTo(const FakeBossDB& fake, const std::string& target)
{
    for (const HttpTest::ReceivedRequest& request : fake.Requests())
        if (request.target == target)
            return request;
    ADD_FAILURE() << "no request to " << target;
    return HttpTest::ReceivedRequest();
}
} // namespace

TEST_F(BossDBMetadata, BrowsingListsWhatTheServiceAnswers)
{
    fake.SetJson("/collection/", R"({"collections": ["alpha", "beta"]})");
    fake.SetJson("/collection/alpha/experiment/", R"({"experiments": ["e1", "e2", "e3"]})");
    fake.SetJson("/collection/alpha/experiment/e2/", R"({"channels": ["em", "seg"]})");

    BossDBReader reader;
    EXPECT_EQ(reader.GetCollections(), (Strings{"alpha", "beta"}));
    EXPECT_EQ(reader.GetCollectionExperiments("alpha"), (Strings{"e1", "e2", "e3"}));
    EXPECT_EQ(reader.GetCollectionExperimentsChannels("alpha", "e2"), (Strings{"em", "seg"}));

    // Every request carries the token; metadata requests ask for no special type.
    const HttpTest::ReceivedRequest first = RequestTo(fake, "/v1/collection/");
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.HeaderValues("Authorization"), Strings{"Token " + kToken});
    EXPECT_NE(first.Header("Accept"), "application/blosc");
    EXPECT_EQ(fake.Requests().size(), 3u);
}

TEST_F(BossDBMetadata, BrowsingFailuresGiveEmptyAnswers)
{
    fake.SetJson("/collection/", R"({"message": "Invalid token"})", 403);
    fake.SetJson("/collection/alpha/experiment/", R"({"experiments": "not a list"})");
    fake.SetJson("/collection/alpha/experiment/e2/", R"(["channels"])");

    BossDBReader reader;
    EXPECT_TRUE(reader.GetCollections().empty());
    EXPECT_TRUE(log.Contains("Invalid token"));
    EXPECT_TRUE(reader.GetCollectionExperiments("alpha").empty());
    EXPECT_TRUE(reader.GetCollectionExperimentsChannels("alpha", "e2").empty());
    log.Clear();
    EXPECT_TRUE(reader.GetCollectionExperiments("nothing").empty()); // 404 with a message
    EXPECT_TRUE(log.Contains("Not found here"));
    EXPECT_EQ(reader.GetChannelBitDepth("nothing", "x", "y"), 0);
}

TEST_F(BossDBMetadata, ChannelBitDepthFollowsTheDatatypeInAnyCase)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {R"("uint8")", 8},   {R"("uint16")", 16}, {R"("UINT32")", 32},
        {R"("UInt64")", 64}, {R"("float32")", 0}, {R"("")", 0},
        {R"(16)", 0},        {R"(["uint8"])", 0}, {R"({"a": 1})", 0},
    };
    BossDBReader reader;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const std::string name = "ch" + std::to_string(i);
        fake.SetJson("/collection/c/experiment/e/channel/" + name + "/",
                     R"({"datatype": )" + cases[i].first + "}");
        EXPECT_EQ(reader.GetChannelBitDepth("c", "e", name), cases[i].second) << cases[i].first;
    }
}

TEST_F(BossDBMetadata, OpenKeepsAllButUint64ChannelsAndTakesTheirType)
{
    fake.Publish({{"A", "uint64", 0}, {"B", "uint16", 0}}, DefaultFrameJson());
    BossDBReader reader;
    Open(reader, "B");
    EXPECT_EQ(reader.GetChannelNames(), Strings{"B"});
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::SingleChannel);
    EXPECT_EQ(reader.GetSize(), glm::ivec3(100, 80, 20));
    EXPECT_EQ(reader.GetTotalSize(), glm::ivec3(200, 150, 60));
    EXPECT_EQ(reader.GetFrameCount(), 1);
    EXPECT_EQ(reader.GetVolumeCount(), 1);
    EXPECT_TRUE(reader.HasSupportOfArbitraryReads());
    EXPECT_EQ(reader.GetVoxelUnit(), "nm");
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(4.0f, 4.0f, 40.0f));

    // The requests, in order: experiment, coordinate frame, channel list, channels.
    Strings targets;
    for (const HttpTest::ReceivedRequest& request : fake.Requests())
        targets.push_back(request.target);
    EXPECT_EQ(targets, (Strings{"/v1/collection/col/experiment/exp/", "/v1/coord/frame/",
                                "/v1/collection/col/experiment/exp/channel/",
                                "/v1/collection/col/experiment/exp/channel/A",
                                "/v1/collection/col/experiment/exp/channel/B"}));
}

TEST_F(BossDBMetadata, OnlyLowerCaseUint64IsLeftOut)
{
    fake.Publish({{"big", "UINT64", 0}, {"em", "uint8", 0}, {"f", "float32", 0}},
                 DefaultFrameJson());
    BossDBReader reader;
    Open(reader, "em");
    EXPECT_EQ(reader.GetChannelNames(), (Strings{"big", "em", "f"}));
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8);
    fake.SetJson("/collection/col/experiment/exp/channel/big/", R"({"datatype": "UINT64"})");
    EXPECT_EQ(reader.GetChannelBitDepth("col", "exp", "big"), 64);
}

TEST_F(BossDBMetadata, VoxelUnitsAreShortenedExactly)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("nanometers")", "nm"},
        {R"("micrometers")", "\xC2\xB5m"},
        {R"("millimeters")", "mm"},
        {R"("centimeters")", "cm"},
        {R"("Micrometers")", "Micrometers"},
        {R"("nm")", "nm"},
        {R"("parsecs")", "parsecs"},
        {R"(null)", ""},
        {R"([1])", ""},
    };
    BossDBReader reader;
    for (const auto& [unit, expected] : cases)
    {
        fake.Publish({{"em", "uint8", 0}}, R"({"x_stop": 10, "voxel_unit": )" + unit + "}");
        Open(reader);
        EXPECT_EQ(reader.GetVoxelUnit(), expected) << unit;
    }
    fake.Publish({{"em", "uint8", 0}}, R"({"x_stop": 10})");
    Open(reader);
    EXPECT_EQ(reader.GetVoxelUnit(), "");
}

TEST_F(BossDBMetadata, VoxelSizesAreWholeNumbers)
{
    fake.Publish({{"em", "uint8", 0}},
                 R"({"x_voxel_size": 4.7, "y_voxel_size": 6, "voxel_unit": "nanometers"})");
    BossDBReader reader;
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1.0f)); // nothing opened yet
    Open(reader);
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(4.0f, 6.0f, 1.0f));

    // Sizes that are no usable number keep 1.
    fake.Publish({{"em", "uint8", 0}}, R"({"x_voxel_size": "4", "y_voxel_size": 1e300,
                                           "z_voxel_size": 0.5})");
    Open(reader);
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1.0f, 1.0f, 1.0f));
}

TEST_F(BossDBMetadata, TotalSizeIsTheFramesExtent)
{
    fake.Publish({{"em", "uint8", 0}},
                 R"({"x_start": 100, "x_stop": 1100, "y_start": 5, "y_stop": 6, "z_stop": 3})");
    BossDBReader reader;
    Open(reader);
    EXPECT_EQ(reader.GetTotalSize(), glm::ivec3(1000, 1, 3));
}

// Extents that no volume can have are refused with a warning and change nothing.
TEST_F(BossDBMetadata, AbsurdFrameExtentsAreRefused)
{
    const Strings frames = {
        R"({"x_start": 10, "x_stop": 5, "y_stop": 1, "z_stop": 1})",
        R"({"x_stop": 3000000000, "y_stop": 1, "z_stop": 1})",
        R"({"x_start": -9223372036854775807, "x_stop": 9223372036854775807})",
        R"({"x_stop": 1e300})",
        R"({"x_stop": "12"})",
        R"({"x_stop": [12]})",
        R"({"x_stop": true})",
    };
    BossDBReader reader;
    fake.Publish({{"em", "uint8", 0}}, R"({"x_stop": 7, "y_stop": 8, "z_stop": 9})");
    Open(reader);
    ASSERT_EQ(reader.GetTotalSize(), glm::ivec3(7, 8, 9));
    for (const std::string& frame : frames)
    {
        log.Clear();
        fake.Publish({{"em", "uint8", 0}}, frame);
        Open(reader);
        EXPECT_EQ(reader.GetTotalSize(), glm::ivec3(7, 8, 9)) << frame;
        EXPECT_TRUE(log.Contains("has an invalid extent")) << frame;
    }
}

// Answers of the wrong shape are read as empty, never trusted.
TEST_F(BossDBMetadata, MalformedAnswersReadAsEmpty)
{
    const std::vector<std::pair<std::string, std::string>> experimentAnswers = {
        {R"([1, 2, 3])", "an array"},
        {R"("text")", "a string"},
        {R"({"coord_frame": {"x": 1}})", "an object as frame name"},
        {R"({not json)", "broken JSON"},
        {std::string(5000, '[') + std::string(5000, ']'), "deep nesting"},
    };
    BossDBReader reader;
    for (const auto& [answer, what] : experimentAnswers)
    {
        log.Clear();
        fake.SetJson("/collection/col/experiment/exp/", answer);
        fake.SetJson("/collection/col/experiment/exp/channel/", answer);
        fake.SetJson("/coord/frame/", answer);
        Open(reader);
        EXPECT_TRUE(reader.GetChannelNames().empty()) << what;
        EXPECT_TRUE(log.Contains("Experiment has no channels")) << what;
        EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid()) << what;
    }

    // Channel answers of the wrong shape: kept (they are no "uint64"), but unreadable.
    fake.Publish({{"em", "uint8", 0}}, DefaultFrameJson());
    fake.SetJson("/collection/col/experiment/exp/channel/em", R"({"datatype": ["uint8"]})");
    log.Clear();
    Open(reader);
    EXPECT_EQ(reader.GetChannelNames(), Strings{"em"});
    EXPECT_TRUE(log.Contains("which cannot be read"));
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_TRUE(log.Contains("is unknown"));
    EXPECT_TRUE(fake.CutoutTargets().empty());
}

TEST_F(BossDBMetadata, FailedMetadataRequestsLeaveAnEmptyExperiment)
{
    // Nothing published: every request is answered 404 "Not found here".
    BossDBReader reader;
    Open(reader);
    EXPECT_TRUE(reader.GetChannelNames().empty());
    EXPECT_EQ(reader.GetVoxelUnit(), "");
    EXPECT_EQ(reader.GetTotalSize(), glm::ivec3(0));
    EXPECT_TRUE(log.Contains("Not found here"));
    EXPECT_TRUE(log.Contains("Experiment has no channels"));
    // The frame is asked for with an empty name.
    bool askedEmptyFrame = false;
    for (const HttpTest::ReceivedRequest& request : fake.Requests())
        askedEmptyFrame = askedEmptyFrame || request.target == "/v1/coord//";
    EXPECT_TRUE(askedEmptyFrame);

    // A failure without a message says so in general terms.
    log.Clear();
    fake.SetJson("/collection/", "", 500);
    EXPECT_TRUE(reader.GetCollections().empty());
    EXPECT_TRUE(log.Contains("Not connected to a network or bad request"));
}

TEST_F(BossDBMetadata, ASecondOpenDescribesOnlyTheNewExperiment)
{
    fake.Publish({{"em", "uint8", 0}, {"seg", "uint16", 0}}, DefaultFrameJson());
    BossDBReader reader;
    reader.SetIncludedChannels({0, 1});
    Open(reader, "em");
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::SingleChannel);
    EXPECT_EQ(reader.GetIncludedChannels(), (std::vector<int>{0, 1}));

    fake.Publish({{"seg", "uint16", 0}}, DefaultFrameJson());
    Open(reader, "seg");
    EXPECT_EQ(reader.GetChannelNames(), Strings{"seg"});
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
}

TEST_F(BossDBMetadata, TheOpenedChannelGivesTheVoxelType)
{
    fake.Publish({{"em", "uint8", 0}, {"seg", "uint16", 0}, {"ids", "uint64", 0}},
                 DefaultFrameJson());
    BossDBReader reader;
    Open(reader, "seg");
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    // A channel that is not kept: the first kept channel's type.
    Open(reader, "ids");
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8);
}

TEST_F(BossDBMetadata, NamesCannotLeaveTheirPlaceInTheUrl)
{
    BossDBReader reader;
    reader.GetCollectionExperiments("../../admin?x=1#y");
    reader.GetCollectionExperimentsChannels("..", "a b/c");
    reader.GetChannelBitDepth("%2e", "x", "ü");

    // Channel names from the service are escaped the same way.
    fake.SetJson("/collection/col/experiment/exp/", R"({"coord_frame": "f/../g"})");
    fake.SetJson("/collection/col/experiment/exp/channel/", R"({"channels": ["../x", "."]})");
    reader.OpenExperiment("col", "exp", "x", glm::ivec3(0), glm::ivec3(1));

    Strings targets;
    for (const HttpTest::ReceivedRequest& request : fake.Requests())
        targets.push_back(request.target);
    EXPECT_EQ(targets, (Strings{"/v1/collection/..%2F..%2Fadmin%3Fx%3D1%23y/experiment/",
                                "/v1/collection/%2E%2E/experiment/a%20b%2Fc/",
                                "/v1/collection/%252e/experiment/x/channel/%C3%BC/",
                                "/v1/collection/col/experiment/exp/", "/v1/coord/f%2F..%2Fg/",
                                "/v1/collection/col/experiment/exp/channel/",
                                "/v1/collection/col/experiment/exp/channel/..%2Fx",
                                "/v1/collection/col/experiment/exp/channel/%2E"}));
}

TEST_F(BossDBMetadata, InvalidBoxesAreRefused)
{
    fake.Publish({{"em", "uint8", 0}}, DefaultFrameJson());
    BossDBReader reader;
    const std::vector<std::pair<glm::ivec3, glm::ivec3>> boxes = {
        {glm::ivec3(-1, 0, 0), glm::ivec3(10)},
        {glm::ivec3(0), glm::ivec3(10, 0, 10)},
        {glm::ivec3(0), glm::ivec3(10, 10, -5)},
        {glm::ivec3(2147483000, 0, 0), glm::ivec3(1000, 1, 1)},
    };
    for (const auto& [offset, size] : boxes)
    {
        log.Clear();
        reader.OpenExperiment("col", "exp", "em", offset, size);
        EXPECT_TRUE(log.Contains("Invalid BossDB box"));
        EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
        EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    }
    EXPECT_TRUE(fake.CutoutTargets().empty());
}

TEST(BossDBSettingsTest, DefaultsAreTheBuildSettings)
{
    const BossDBSettings settings = BossDBSettings::Default();
    EXPECT_EQ(settings.apiEndpoint.rfind("https://", 0), 0u);
    EXPECT_EQ(settings.apiEndpoint.substr(settings.apiEndpoint.size() - 3), "/v1");
    EXPECT_FALSE(settings.accessToken.empty());
    EXPECT_EQ(settings.retryPause, std::chrono::seconds(5));
    EXPECT_GT(settings.cutoutAttempts, 1);
    EXPECT_GT(settings.requestTimeLimit, std::chrono::seconds(0));
}
