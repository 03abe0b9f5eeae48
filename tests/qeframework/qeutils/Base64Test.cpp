#include "qeframework/qeutils/Base64.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
std::string Encode(const std::string& bytes)
{
    return Base64Encode(bytes.data(), static_cast<int>(bytes.size()));
}
} // namespace

TEST(Base64, EncodesAsRfc4648)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00", 1), "AA=="},
        {std::string("\xff\xfe\xfd\xfc", 4), "//79/A=="},
        {std::string("\xfb\xef\xbe", 3), "++++"},
    };
    for (const auto& [bytes, text] : cases)
    {
        EXPECT_EQ(Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes) << text;
    }
    EXPECT_EQ(Base64Encode("abc", 0), "");
    EXPECT_EQ(Base64Encode("abc", -5), "");
    EXPECT_EQ(Base64Encode(nullptr, 3), "");
}

TEST(Base64, RoundTripsEveryByteValueAndLength)
{
    std::mt19937 random(64);
    for (int length = 0; length < 300; ++length)
    {
        std::string bytes(length, '\0');
        for (char& c : bytes)
        {
            c = static_cast<char>(random() & 0xFF);
        }
        const std::string text = Encode(bytes);
        EXPECT_EQ(text.size(), static_cast<size_t>((length + 2) / 3 * 4));
        EXPECT_EQ(Base64Decode(text), bytes) << length;
    }
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\nYmFy", "foo"},   // line break
        {"Zm9v YmFy", "foo"},    // space
        {"Zm9v\r\nYmFy", "foo"}, // CR LF
        {"Zm8=Zm9v", "fo"},      // data after the padding is ignored
        {"Zg==", "f"},
        {"Zm9vYmFy-_", "foobar"}, // the URL-safe alphabet is not this one
        {"Zm9-YmFy", "fo"},       // a stop inside a group: "Zm9" gives 2 bytes
        {"Z", ""},                // a single leftover character gives nothing
        {"Zm9vY", "foo"},
        {"Zg", "f"}, // unpadded endings decode as padded ones
        {"Zm8", "fo"},
        {"=Zm9v", ""},
        {"\xc3\xa9Zm9v", ""},           // non-ASCII
        {std::string("Zm\0v", 4), "f"}, // an embedded NUL stops it too
    };
    for (const auto& [text, bytes] : cases)
    {
        EXPECT_EQ(Base64Decode(text), bytes) << text;
    }
}
