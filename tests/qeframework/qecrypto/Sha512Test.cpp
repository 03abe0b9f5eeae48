#include "qeframework/qecrypto/detail/Sha512.h"

#include "CryptoTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace CryptoTest;

namespace
{
std::string OneShot(const std::string& message)
{
    unsigned char digest[64];
    // data() of an empty string is a valid pointer: the empty message.
    EXPECT_EQ(Sha512(Bytes(message), message.size(), digest), 0);
    return ToHex(digest, sizeof(digest));
}

} // namespace

TEST(Sha512, PublishedExamples)
{
    const struct
    {
        std::string message;
        const char* digest;
    } cases[] = {
        {"",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2"
         "877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba"
         "3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99de"
         "c4b5433ac7d329eeb6dd26545e96e55b874be909"},
        {std::string(1000000, 'a'),
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432c"
         "e577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(OneShot(c.message), c.digest) << c.message.size() << " bytes";
    }
}

TEST(Sha512, BlockBoundariesAndRandomMessagesMatchOpenSsl)
{
    REQUIRE_OPENSSL();
    VeTest::TempDir dir;
    std::mt19937_64 random(512);
    // 111 bytes still take the bit count in their own block, 112 to 127 need a
    // second one.
    std::vector<std::string> messages;
    for (size_t n = 0; n <= 384; ++n)
    {
        messages.push_back(RandomBytes(random, n));
    }
    for (int i = 0; i < 8; ++i)
    {
        messages.push_back(RandomBytes(random, random() % 100000));
    }
    const auto expected = OpenSslDigests("sha512", messages, dir.Path());
    ASSERT_EQ(expected.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const std::string& m = messages[i];
        EXPECT_EQ(OneShot(m), expected[i]) << m.size() << " bytes";
    }
}

TEST(Sha512, NullPointersAreRefused)
{
    const unsigned char data[3] = {'a', 'b', 'c'};
    unsigned char untouched[64];
    std::memset(untouched, 0x5A, sizeof(untouched));
    EXPECT_EQ(Sha512(nullptr, 0, untouched), 1);
    EXPECT_EQ(Sha512(nullptr, 10, untouched), 1);
    for (unsigned char b : untouched)
    {
        ASSERT_EQ(b, 0x5A);
    }
    EXPECT_EQ(Sha512(data, 3, nullptr), 1);
}
