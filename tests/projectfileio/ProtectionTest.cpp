#include "ProjectTestUtil.h"
#include "projectfileio/BlockCodec.h"
#include "projectfileio/detail/FileFormat.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cstdlib>

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
const glm::ivec3 kSize(16, 8, 4);
const ProtectionKey kKey{0x0123456789abcdefull, 0xfedcba9876543210ull};

std::filesystem::path MakeProtected(const VeTest::TempDir& dir, const std::string& name)
{
    Project project = CreateProject(dir.Path(), name, false);
    EXPECT_TRUE(Standard(project)->SetProtectionKey(kKey));
    project.Init(UINT8, SingleChannel, kSize, 1, 1);
    for (int p = 8; p >= 0; --p)
    {
        project.AddBlock(MakeBlock(Raster::R8, kSize, 0, p), 0, p, {}, false);
    }
    project.FinilizeConversion();
    // Protection cannot be switched on once a project holds data.
    EXPECT_FALSE(Standard(project)->SetProtectionKey(kKey));
    return project.GetPathToVegFile();
}
} // namespace

TEST(ProjectIOProtection, KeyFileForms)
{
    VeTest::TempDir dir;
    struct Case
    {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"0123456789abcdef fedcba9876543210", true},
        {"0x0123456789ABCDEF\n0XFEDCBA9876543210\n", true},
        {"  123   456  ", true},
        {"0123456789abcdef", false},
        {"0123456789abcdef fedcba9876543210 77", false},
        {"0123456789abcdef0 1", false},
        {"xyz 1", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        WriteAll(dir / "encryptionKey.txt",
                 std::vector<uint8_t>(c.text, c.text + std::strlen(c.text)));
        EXPECT_EQ(ReadKeyFile(dir / "encryptionKey.txt").has_value(), c.ok) << c.text;
    }
    WriteAll(dir / "encryptionKey.txt", std::vector<uint8_t>(10000, '1'));
    EXPECT_FALSE(ReadKeyFile(dir / "encryptionKey.txt").has_value());
    EXPECT_FALSE(ReadKeyFile(dir / "missing.txt").has_value());
}

TEST(ProjectIOProtection, ScrambledBlocksReadBackWithTheKeyFileOnly)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const std::filesystem::path path = MakeProtected(dir, "secret");
    EXPECT_TRUE(IsProjectSigned(path));

    // The records do not hold the LZ4 form in the clear.
    const std::vector<uint8_t> bytes = ReadAll(path);
    EXPECT_EQ(At<uint32_t>(bytes, 4) & IO_FLAG_PROTECTED, IO_FLAG_PROTECTED);
    const int32_t bodySize = At<int32_t>(bytes, 40);
    EXPECT_NE(At<int32_t>(bytes, 56), bodySize - 4);
    EXPECT_NE(At<int32_t>(bytes, 56), -1);

    // Without a key file: opens, blocks cannot be read, said once.
    {
        Project project = OpenProject(path);
        ASSERT_EQ(project.GetStatus(), PS_OPEN);
        EXPECT_EQ(project.GetBlockSize(), kSize);
        for (int p = 0; p < 9; ++p)
        {
            EXPECT_FALSE(project.GetBlockSynchronous(0, p, {}, false).Valid());
        }
        EXPECT_TRUE(log.Contains("no usable key file \"encryptionKey.txt\""));
    }
    // The key beside the container.
    const std::string keyText = "0123456789abcdef fedcba9876543210";
    WriteAll(path.parent_path() / "encryptionKey.txt",
             std::vector<uint8_t>(keyText.begin(), keyText.end()));
    {
        Project project = OpenProject(path);
        for (int p = 0; p < 9; ++p)
        {
            EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(0, p, {}, false),
                                   MakeBlock(Raster::R8, kSize, 0, p)));
        }
    }
    // A wrong key is refused as damaged data, never as other voxels.
    const std::string wrong = "0123456789abcdef fedcba9876543211";
    WriteAll(path.parent_path() / "encryptionKey.txt",
             std::vector<uint8_t>(wrong.begin(), wrong.end()));
    {
        Project project = OpenProject(path);
        for (int p = 0; p < 9; ++p)
        {
            EXPECT_FALSE(project.GetBlockSynchronous(0, p, {}, false).Valid());
        }
    }
    // The key in the user's data folder.
    std::filesystem::remove(path.parent_path() / "encryptionKey.txt");
    std::filesystem::create_directories(dir / "data" / "Veltrin");
    WriteAll(dir / "data" / "Veltrin" / "encryptionKey.txt",
             std::vector<uint8_t>(keyText.begin(), keyText.end()));
    {
        Project project = OpenProject(path);
        EXPECT_TRUE(project.GetBlockSynchronous(0, 4, {}, false).Valid());
    }
    // The key never reaches the log.
    EXPECT_FALSE(log.Contains("0123456789abcdef"));
    EXPECT_FALSE(log.Contains("fedcba987654321"));
    ::unsetenv("XDG_DATA_HOME");
}

TEST(ProjectIOProtection, EqualBlocksScrambleDifferently)
{
    std::vector<uint8_t> a(64, 7);
    std::vector<uint8_t> b(64, 7);
    ScrambleBlockBody(a.data(), a.size(), kKey, 0, 1);
    ScrambleBlockBody(b.data(), b.size(), kKey, 0, 2);
    EXPECT_NE(a, b);
    ScrambleBlockBody(a.data(), a.size(), kKey, 0, 1);
    EXPECT_EQ(a, std::vector<uint8_t>(64, 7));
}

TEST(ProjectIOProtection, UnprotectedContainersAreNotSigned)
{
    VeTest::TempDir dir;
    Convert(dir.Path(), "plain", Raster::R8, kSize, 1, 0);
    EXPECT_FALSE(IsProjectSigned(dir / "plain" / "plain.veg"));
    std::vector<uint8_t> bytes = ReadAll(dir / "plain" / "plain.veg");
    bytes[6] |= 0x02; // the signature flag alone
    WriteAll(dir / "plain" / "plain.veg", bytes);
    EXPECT_TRUE(IsProjectSigned(dir / "plain" / "plain.veg"));
    Project mask = CreateProject(dir.Path(), "mask", true);
    EXPECT_FALSE(Standard(mask)->SetProtectionKey(kKey));
}
