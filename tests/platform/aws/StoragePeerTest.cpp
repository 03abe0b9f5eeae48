#include "platform/aws/StorageApi.h"

#include "S3rverPeer.h"
#include "configsettings/ConfigManager.h"
#include "online/http/Service.h"
#include "qeframework/qecrypto/SHA256.h"
#include "support/ConfigSandbox.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
const char* const kBucket = "veltrin-user-data";
const CloudApi::Credentials kS3rverKeys = {"S3RVER", "S3RVER", ""};

std::string RunFixture(const std::string& arguments)
{
    const std::string script =
        (VeTest::ProjectDir() / "tests/platform/aws/storage_fixture.py").string();
    return CloudTest::CommandOutput("/usr/bin/python3 '" + script + "' " + arguments);
}

std::string FileSha256(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return sha256(bytes);
}

class StoragePeer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const bool started = []
        {
            WebUtils::Service::GetInstance().Init(2, WebUtils::ConnectionSettings(5, 20));
            return true;
        }();
        (void)started;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_peer.Ready()) << "s3rver is installed by scripts/install-deps.sh";
        ConfigManager::SetStringVariable("cloudEndpoints", "{\"s3\": \"" + m_peer.Url() + "\"}");
        ConfigManager::SetStringVariable("cloudStorageBucket", kBucket);
    }

    std::string Fixture(const std::string& command)
    {
        return RunFixture(m_peer.Url() + " " + kBucket + " " + command);
    }

    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_folder;
    CloudTest::S3rverPeer m_peer{kBucket};
};
} // namespace

TEST_F(StoragePeer, AFileGoesUpInPartsAndComesDownByteEqual)
{
    const std::filesystem::path source = m_folder.Path() / "twelve.bin";
    {
        std::ofstream out(source, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int mebibyte = 0; mebibyte < 12; ++mebibyte)
        {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = char((i * 131 + mebibyte * 7) >> 3);
            out.write(block.data(), std::streamsize(block.size()));
        }
    }
    CloudApi::TransferControl up;
    std::vector<uint64_t> progress;
    up.progress = [&progress](uint64_t done, uint64_t) { progress.push_back(done); };
    const CloudApi::Outcome put = CloudApi::PutObject(kS3rverKeys, "user 1/twelve.bin", source, up);
    ASSERT_TRUE(put.ok) << put.errorMessage;
    EXPECT_EQ(progress, (std::vector<uint64_t>{5u << 20, 10u << 20, 12u << 20}));
    EXPECT_EQ(Fixture("get 'user 1/twelve.bin'"), FileSha256(source)) << "read back by botocore";

    const std::filesystem::path target = m_folder.Path() / "down.bin";
    CloudApi::TransferControl down;
    const CloudApi::Outcome get =
        CloudApi::GetObject(kS3rverKeys, "user 1/twelve.bin", target, down);
    ASSERT_TRUE(get.ok) << get.errorMessage;
    EXPECT_EQ(FileSha256(target), FileSha256(source));

    // A missing object names its error and leaves no file.
    const std::filesystem::path missing = m_folder.Path() / "missing.bin";
    const CloudApi::Outcome absent = CloudApi::GetObject(kS3rverKeys, "user 1/none", missing, down);
    EXPECT_FALSE(absent.ok);
    EXPECT_EQ(absent.errorCode, "NoSuchKey");
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()), {}), 2);
}

TEST_F(StoragePeer, ListingsFollowEveryPageAndDeletesRemoveOneObject)
{
    ASSERT_NE(Fixture("put 'user 2/' 1005"), "error");
    Fixture("put 'other/' 3");
    std::vector<CloudApi::StoredObject> objects;
    const CloudApi::Outcome listed = CloudApi::ListObjects(kS3rverKeys, "user 2/", objects);
    ASSERT_TRUE(listed.ok) << listed.errorMessage;
    ASSERT_EQ(objects.size(), 1005u);
    EXPECT_EQ(objects[0].key, "user 2/0000.txt");
    EXPECT_EQ(objects[1004].key, "user 2/1004.txt");
    EXPECT_EQ(objects[6].size, 6);

    ASSERT_TRUE(CloudApi::DeleteObject(kS3rverKeys, "user 2/0006.txt").ok);
    ASSERT_TRUE(CloudApi::ListObjects(kS3rverKeys, "user 2/", objects).ok);
    EXPECT_EQ(objects.size(), 1004u);
    std::vector<CloudApi::StoredObject> others;
    ASSERT_TRUE(CloudApi::ListObjects(kS3rverKeys, "other/", others).ok);
    EXPECT_EQ(others.size(), 3u);
}

TEST(StorageAnswers, ListingPagesAreCheckedBeforeTheyAreTaken)
{
    const struct
    {
        std::string xml;
        bool read;
        size_t objects;
        std::string token;
    } cases[] = {
        {"<ListBucketResult><Contents><Key>u/a</Key><Size>5</Size></Contents>"
         "<IsTruncated>true</IsTruncated><NextContinuationToken>t</NextContinuationToken>"
         "</ListBucketResult>",
         true, 1, "t"},
        {"<ListBucketResult><IsTruncated>false</IsTruncated></ListBucketResult>", true, 0, ""},
        {"<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>", false, 0, ""},
        {"<ListBucketResult><Contents><Key>u/a</Key><Size>-5</Size></Contents></ListBucketResult>",
         false, 0, ""},
        {"<ListBucketResult><Contents><Key>u/a</Key><Size>99999999999999999999</Size></Contents>"
         "</ListBucketResult>",
         false, 0, ""},
        {"<ListBucketResult><Contents><Size>5</Size></Contents></ListBucketResult>", false, 0, ""},
        {"<Error><Code>AccessDenied</Code></Error>", false, 0, ""},
        {"<ListBucketResult><Contents>", false, 0, ""},
    };
    for (const auto& c : cases)
    {
        std::vector<CloudApi::StoredObject> objects;
        std::string token;
        std::string reason;
        EXPECT_EQ(CloudApi::ReadListPage(c.xml, objects, token, reason), c.read) << c.xml;
        if (c.read)
        {
            EXPECT_EQ(objects.size(), c.objects) << c.xml;
            EXPECT_EQ(token, c.token) << c.xml;
        }
        else
            EXPECT_FALSE(reason.empty()) << c.xml;
    }
}
