#include "qeframework/qecrypto/SHA256.h"

#include "CryptoTestSupport.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>

using namespace CryptoTest;

namespace
{
std::string Sha256Incremental(const std::string& message, size_t pieceSize)
{
    SHA256 hasher;
    hasher.init();
    for (size_t at = 0; at < message.size(); at += pieceSize)
    {
        const size_t n = std::min(pieceSize, message.size() - at);
        hasher.update(Bytes(message) + at, static_cast<uint32_t>(n));
    }
    unsigned char digest[SHA256::DIGEST_SIZE];
    hasher.final(digest);
    return ToHex(digest, sizeof(digest));
}
} // namespace

TEST(SHA256, PublishedExamples)
{
    const struct
    {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(sha256(c.message), c.digest) << c.message.size() << " bytes";
        EXPECT_EQ(sha256(c.message.data(), c.message.size()), c.digest);
        EXPECT_EQ(Sha256Incremental(c.message, 7), c.digest);
    }
    // The empty message through a null pointer is still the empty message.
    EXPECT_EQ(sha256(nullptr, 0), cases[0].digest);
}

// Beyond 2^32 bits the length in the padding needs its full 64 bits: the FIPS
// 180-4 long message of 2^30 bytes, fed as a caller streaming a file would.
TEST(SHA256, GibibyteMessageGivesTheStandardDigest)
{
    const std::string pattern = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno";
    std::string piece;
    for (int i = 0; i < 16384; ++i)
    {
        piece += pattern;
    }
    SHA256 hasher;
    hasher.init();
    for (int i = 0; i < 1024; ++i)
    {
        hasher.update(Bytes(piece), static_cast<uint32_t>(piece.size()));
    }
    unsigned char digest[SHA256::DIGEST_SIZE];
    hasher.final(digest);
    EXPECT_EQ(ToHex(digest, sizeof(digest)),
              "50e72a0e26442fe2552dc3938ac58658228c0cbfb1d2ca872ae435266fcd055e");
}

TEST(SHA256, PaddingBoundariesAndPieceSizesMatchOpenSsl)
{
    REQUIRE_OPENSSL();
    VeTest::TempDir dir;
    std::mt19937_64 random(256);
    // Every length up to three blocks covers 55 (length in the same block), 56 to
    // 63 (a second padding block) and the whole-block cases; the last ones
    // straddle the 65535-byte pieces of the one-call form.
    std::vector<std::string> messages;
    for (size_t n = 0; n <= 192; ++n)
    {
        messages.push_back(RandomBytes(random, n));
    }
    for (size_t n : {65534u, 65535u, 65536u, 131070u, 131071u, 200003u})
    {
        messages.push_back(RandomBytes(random, n));
    }
    const auto expected = OpenSslDigests("sha256", messages, dir.Path());
    ASSERT_EQ(expected.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const std::string& m = messages[i];
        EXPECT_EQ(sha256(m), expected[i]) << m.size() << " bytes";
        EXPECT_EQ(Sha256Incremental(m, 1), expected[i]) << m.size() << " bytes, byte by byte";
        EXPECT_EQ(Sha256Incremental(m, 63), expected[i]) << m.size() << " bytes, 63 at a time";
        EXPECT_EQ(Sha256Incremental(m, 64), expected[i]) << m.size() << " bytes, 64 at a time";
        EXPECT_EQ(Sha256Incremental(m, 100), expected[i]) << m.size() << " bytes, 100 at a time";
    }
}

TEST(SHA256, RandomMessagesMatchOpenSsl)
{
    REQUIRE_OPENSSL();
    VeTest::TempDir dir;
    std::mt19937_64 random(0x5eed);
    std::vector<std::string> messages;
    for (int i = 0; i < 16; ++i)
    {
        messages.push_back(RandomBytes(random, random() % 300000));
    }
    const auto expected = OpenSslDigests("sha256", messages, dir.Path());
    ASSERT_EQ(expected.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_EQ(sha256(messages[i]), expected[i]) << messages[i].size() << " bytes";
        EXPECT_EQ(Sha256Incremental(messages[i], 1 + random() % 5000), expected[i]);
    }
}

TEST(SHA256, HexFormIsLowercaseAndNullDataGivesNoDigest)
{
    const std::string digest = sha256(std::string("\xff\x00\x10", 3));
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(sha256(nullptr, 10), "");
}

TEST(SHA256, FileHashLeavesThePositionWhereItWas)
{
    std::mt19937_64 random(7);
    const std::string content = RandomBytes(random, 150000);
    Qe::FileHandle memory(std::make_unique<Qe::MemoryFile>(content.data(), content.size()),
                          "memory");
    memory.Seek(1234);
    EXPECT_EQ(sha256(memory, static_cast<unsigned>(content.size())), sha256(content));
    EXPECT_EQ(memory.Tell(), 1234u);
    // A prefix hashes as the prefix.
    EXPECT_EQ(sha256(memory, 70000), sha256(content.substr(0, 70000)));
    EXPECT_EQ(sha256(memory, 0), sha256(""));
    EXPECT_EQ(memory.Tell(), 1234u);

    VeTest::TempDir dir;
    WriteFile(dir / "data.bin", content);
    Qe::FileHandle disk(std::make_unique<Qe::CFile>(dir / "data.bin", Qe::IFile::FILE_READ),
                        dir / "data.bin");
    ASSERT_TRUE(disk.Valid());
    disk.Seek(99999);
    EXPECT_EQ(sha256(disk, static_cast<unsigned>(content.size())), sha256(content));
    EXPECT_EQ(disk.Tell(), 99999u);
}

TEST(SHA256, FileShorterThanAskedOrInvalidGivesNoDigest)
{
    const std::string content(1000, 'x');
    Qe::FileHandle memory(std::make_unique<Qe::MemoryFile>(content.data(), content.size()),
                          "short.bin");
    memory.Seek(10);
    {
        VeTest::LogCapture log;
        EXPECT_EQ(sha256(memory, 1001), "");
        EXPECT_TRUE(log.Contains("E: "));
        EXPECT_TRUE(log.Contains("short.bin"));
        EXPECT_TRUE(log.Contains("line:"));
    }
    EXPECT_EQ(memory.Tell(), 10u);
    // Past the first 65535-byte piece as well.
    const std::string longer(70000, 'y');
    Qe::FileHandle second(std::make_unique<Qe::MemoryFile>(longer.data(), longer.size()),
                          "longer.bin");
    EXPECT_EQ(sha256(second, 70001), "");

    VeTest::LogCapture log;
    EXPECT_EQ(sha256(Qe::FileHandle(), 10), "");
    EXPECT_TRUE(log.Contains("E: "));
}
