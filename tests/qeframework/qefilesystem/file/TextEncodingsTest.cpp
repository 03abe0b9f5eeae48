#include "qeframework/qefilesystem/file/TextEncodings.h"
#include "support/ScopedLocale.h"

#include <clocale>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using VeTest::ScopedLocale;

namespace
{
std::string Captured(const std::function<void()>& call)
{
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
}
} // namespace

TEST(TextEncodings, EmptyInEmptyOut)
{
    EXPECT_EQ(StringToWString(""), L"");
    EXPECT_EQ(WStringToString(L""), "");
    EXPECT_EQ(Utf8ToWString(std::string()), L"");
    EXPECT_EQ(Utf8ToWString(""), L"");
    EXPECT_EQ(WStringToUtf8(L""), "");
    EXPECT_EQ(NativeToUtf8(""), "");
    EXPECT_EQ(Utf8ToNative(""), "");
    EXPECT_EQ(Cp437ToLatin1(""), "");
    EXPECT_EQ(Latin1ToCp437(""), "");
}

TEST(TextEncodings, Utf8Decoding)
{
    EXPECT_EQ(Utf8ToWString(std::string("A\xC3\xA9")), std::wstring(L"A\u00E9"));
    EXPECT_EQ(Utf8ToWString(std::string("\xE2\x82\xAC")), std::wstring(1, wchar_t(0x20AC)));
    // Above U+FFFF: one unit with the low 16 bits (U+1F600 gives 0xF600).
    EXPECT_EQ(Utf8ToWString(std::string("\xF0\x9F\x98\x80")), std::wstring(1, wchar_t(0xF600)));
    // Overlong forms are accepted.
    EXPECT_EQ(Utf8ToWString(std::string("\xC1\x81")), L"A");

    const char* bad[] = {
        "\x80", "a\xBF", "\xC3", "\xE2\x82", "\xC3(", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80"};
    for (const char* input : bad)
    {
        std::wstring result = L"x";
        const std::string err = Captured([&] { result = Utf8ToWString(std::string(input)); });
        EXPECT_EQ(result, L"") << input;
        EXPECT_EQ(err, "bad conversion\n");
        EXPECT_THROW(Utf8ToWString(input), std::range_error);
    }
    try
    {
        Utf8ToWString("\x80");
    }
    catch (const std::range_error& e)
    {
        EXPECT_STREQ(e.what(), "bad conversion");
    }
}

TEST(TextEncodings, Utf8EncodingUnitByUnit)
{
    EXPECT_EQ(WStringToUtf8(L"abc"), "abc");
    EXPECT_EQ(WStringToUtf8(std::wstring(1, wchar_t(0xE9))), "\xC3\xA9");
    EXPECT_EQ(WStringToUtf8(std::wstring(1, wchar_t(0x20AC))), "\xE2\x82\xAC");
    // A surrogate pair becomes two three-byte sequences.
    const std::wstring pair{wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(WStringToUtf8(pair), "\xED\xA0\xBD\xED\xB8\x80");
    // A whole code point in one wide character gets its four-byte form.
    EXPECT_EQ(WStringToUtf8(std::wstring(1, wchar_t(0x1F600))), "\xF0\x9F\x98\x80");
    // Every 16-bit unit outside the surrogates round-trips.
    std::wstring all;
    for (wchar_t c = 1; c < 0xD800; ++c)
    {
        all.push_back(c);
    }
    EXPECT_EQ(Utf8ToWString(WStringToUtf8(all)), all);
}

TEST(TextEncodings, MinimalLocaleMapsBytesToTheSameValues)
{
    ScopedLocale locale("C");
    ASSERT_TRUE(locale.Ok());
    EXPECT_EQ(StringToWString("a\xE9\xFF"), std::wstring(L"a\u00E9\u00FF"));
    EXPECT_EQ(WStringToString(std::wstring(L"a\u00E9")), "a\xE9");
    EXPECT_EQ(WStringToString(std::wstring(1, wchar_t(0x20AC))), ""); // no byte for it
    EXPECT_EQ(NativeToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(Utf8ToNative("caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(Utf8ToNative("\xE2\x82\xAC"), "");
}

TEST(TextEncodings, Utf8LocaleConvertsMultibyte)
{
    ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.Ok());
    EXPECT_EQ(StringToWString("\xE2\x82\xAC!"), std::wstring(L"\u20AC!"));
    EXPECT_EQ(WStringToString(L"\u20AC!"), "\xE2\x82\xAC!");
    EXPECT_EQ(StringToWString("\xFF"), L""); // not UTF-8
    EXPECT_EQ(NativeToUtf8("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(Utf8ToNative("\xC3\xA9"), "\xC3\xA9");
}

TEST(TextEncodings, CodePage437AndLatin1)
{
    EXPECT_EQ(Cp437ToLatin1("\x14\x15\x82\xE1\xFF"), "\xB6\xA7\xE9\xDF\xA0");
    EXPECT_EQ(Latin1ToCp437("\xB6\xA7\xE9\xDF\xA0"), "\x14\x15\x82\xE1\xFF");
    EXPECT_EQ(Cp437ToLatin1("\xC4"), "\xC4"); // box drawing: no entry
    // A Greek letter has no entry and stays; on the way back it is read as Latin-1.
    EXPECT_EQ(Cp437ToLatin1("\xE9"), "\xE9");
    EXPECT_EQ(Latin1ToCp437(Cp437ToLatin1("\xE9")), "\x82");

    // Exactly 55 bytes change, each map undoes the other on them, ASCII stays.
    int changed = 0;
    for (int b = 0; b < 256; ++b)
    {
        const std::string in(1, static_cast<char>(b));
        const std::string latin1 = Cp437ToLatin1(in);
        ASSERT_EQ(latin1.size(), 1u);
        if (latin1 != in)
        {
            ++changed;
            EXPECT_EQ(Latin1ToCp437(latin1), in) << b;
        }
        else if (b < 0x80)
        {
            EXPECT_EQ(Latin1ToCp437(in), in) << b;
        }
    }
    EXPECT_EQ(changed, 55);
    // Zero bytes are kept and the length never changes.
    const std::string withNul("a\0\x82", 3);
    EXPECT_EQ(Cp437ToLatin1(withNul), std::string("a\0\xE9", 3));
}
