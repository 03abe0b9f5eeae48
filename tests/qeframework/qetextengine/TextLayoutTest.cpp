#include "TextTestSupport.h"
#include "support/ProjectPaths.h"

#include "qeframework/qetextengine/detail/GlyphBatch.h"
#include "qeframework/qetextengine/detail/GlyphCache.h"
#include "qeframework/qetextengine/detail/TextPipeline.h"
#include "support/LogCapture.h"
#include "support/ScopedLocale.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <clocale>
#include <string>
#include <utf8.h>
#include <vector>

using VeTest::ScopedLocale;
using VeTest::TextFixture;

namespace
{
std::vector<GlyphInfo> Layout(const std::string& text, glm::ivec4 color, int32_t style,
                              bool localCodePage = false)
{
    auto result = TextEngine::Instance().GetPipeline()->Layout(text, color, style, localCodePage);
    EXPECT_TRUE(result.IsOk()) << result.Reason();
    return result ? **result : std::vector<GlyphInfo>{};
}

std::vector<int32_t> CodePoints(const std::vector<GlyphInfo>& glyphs)
{
    std::vector<int32_t> points;
    for (const auto& g : glyphs)
        points.push_back(g.codePoint);
    return points;
}

bool SameGlyph(const GlyphInfo& a, const GlyphInfo& b)
{
    return a.atlasX == b.atlasX && a.atlasY == b.atlasY && a.advance == b.advance &&
           a.width == b.width && a.height == b.height;
}

// FreeType's own figures for a text in one face, at a size in points and 72 DPI.
struct FreeTypeFigures
{
    float advances = 0.0f;
    float kerning = 0.0f;
};

FreeTypeFigures MeasureWithFreeType(const std::u32string& text, int points)
{
    FreeTypeFigures figures;
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    const std::string path = std::string(VE_GENERATED_DATA_DIR) + "/fonts/DejaVuSans.ttf";
    EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
    FT_Set_Char_Size(face, 0, points * 64, 72, 72);
    FT_UInt previous = 0;
    for (char32_t c : text)
    {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP);
        figures.advances += float(face->glyph->metrics.horiAdvance) / 64.0f;
        if (previous && FT_HAS_KERNING(face))
        {
            FT_Vector delta{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta);
            figures.kerning += float(delta.x) / 64.0f;
        }
        previous = index;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return figures;
}
std::string Latin1(const std::u32string& text)
{
    std::string bytes;
    for (char32_t c : text)
        bytes.push_back(char(uint8_t(c)));
    return bytes;
}

std::string Utf8(const std::u32string& text)
{
    std::string bytes;
    utf8::utf32to8(text.begin(), text.end(), std::back_inserter(bytes));
    return bytes;
}

int32_t OddWidth(float widest)
{
    const int32_t w = int32_t(widest);
    return w + 4 + (w % 2 == 0 ? 1 : 0);
}
} // namespace

TEST_F(TextFixture, StylesOfTheFontFileAreFoundByExactName)
{
    const char* names[] = {"Regular", "Small",    "Minimum",  "Medium",   "MediumLarge",
                           "Large",   "Heading1", "Heading2", "ScaleBar", "ControllerLabel",
                           "VRPromt", "Smaller",  "Smallest"};
    for (int32_t i = 0; i < 13; ++i)
        EXPECT_EQ(Style(names[i]), i) << names[i];
    EXPECT_EQ(Style("large"), 0);
    EXPECT_EQ(Style("Nope"), 0);
}

TEST_F(TextFixture, MeasuredWidthIsTheSumOfFreeTypeAdvancesInBothEncodings)
{
    // The pen moves by each glyph's advance; the layout does not kern, so FreeType's kerning
    // (reported for the record) is not part of the width.
    const std::u32string texts[] = {U"Wavy", U"Crème brûlée", U"Ångström façade 0123", U"AVATAR To",
                                    U"Æsir — ÿ"};
    for (const std::u32string& text : texts)
    {
        const FreeTypeFigures figures = MeasureWithFreeType(text, 14);
        const std::string label = Utf8(text);
        float extent = 0.0f;
        {
            ScopedLocale latin1("C");
            const bool representable =
                std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 256; });
            if (representable)
            {
                const glm::ivec2 size =
                    Engine().MeasureText(Latin1(text), glm::ivec4(255), Style("Regular"), &extent);
                EXPECT_EQ(size.x, OddWidth(figures.advances)) << label;
                EXPECT_GT(extent, 14.0f) << label;
                EXPECT_EQ(size.y, int32_t(extent)) << label;
            }
        }
        ScopedLocale utf8Locale("C.UTF-8");
        ASSERT_TRUE(utf8Locale.Ok());
        const glm::ivec2 size = Engine().MeasureText(Utf8(text), glm::ivec4(255), Style("Regular"));
        EXPECT_EQ(size.x, OddWidth(figures.advances)) << label << " kerning " << figures.kerning;
    }
}

TEST_F(TextFixture, LatinOneTextThroughTheLocalCodePageDrawsAsItsUtf8Form)
{
    ScopedLocale latin1("C");
    const std::u32string text = U"Crème brûlée à la façade";
    const auto fromUtf8 = Layout(Utf8(text), glm::ivec4(255), Style("Regular"), false);
    const auto fromLatin1 = Layout(Latin1(text), glm::ivec4(255), Style("Regular"), true);
    ASSERT_EQ(fromUtf8.size(), text.size());
    ASSERT_EQ(fromLatin1.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        EXPECT_EQ(fromUtf8[i].codePoint, int32_t(text[i]));
        EXPECT_EQ(fromLatin1[i].codePoint, int32_t(text[i]));
        EXPECT_TRUE(SameGlyph(fromUtf8[i], fromLatin1[i])) << i;
    }
    // The accented letters are glyphs of their own, not the missing-glyph box.
    const auto e = Layout("e", glm::ivec4(255), Style("Regular"));
    EXPECT_FALSE(SameGlyph(fromUtf8[2], e[0]));
    EXPECT_EQ(fromUtf8[2].advance, e[0].advance);
}

TEST_F(TextFixture, MarkupSetsBoldItalicColourAndBreaks)
{
    const glm::ivec4 white(255);
    const int32_t regular = Style("Regular");
    {
        const auto glyphs = Layout("a<b>b</b>c", white, regular);
        ASSERT_EQ(CodePoints(glyphs), (std::vector<int32_t>{'a', 'b', 'c'}));
        EXPECT_TRUE(SameGlyph(glyphs[1], Layout("<b>b</b>", white, regular)[0]));
        EXPECT_FALSE(SameGlyph(glyphs[1], Layout("b", white, regular)[0]));
    }
    {
        const auto glyphs = Layout("<i>x</i><b><i>x</i></b>", white, regular);
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_FALSE(SameGlyph(glyphs[0], glyphs[1]));
        EXPECT_FALSE(SameGlyph(glyphs[0], Layout("x", white, regular)[0]));
    }
    {
        const auto glyphs = Layout("<c#FF000080>red</c>x", glm::ivec4(0, 255, 0, 255), regular);
        ASSERT_EQ(glyphs.size(), 4u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::vector<int>(glyphs[i].color, glyphs[i].color + 4),
                      (std::vector<int>{255, 0, 0, 128}));
        EXPECT_EQ(std::vector<int>(glyphs[3].color, glyphs[3].color + 4),
                  (std::vector<int>{0, 255, 0, 255}));
    }
    {
        const auto glyphs = Layout("a<n>b\nc", white, regular);
        EXPECT_EQ(CodePoints(glyphs), (std::vector<int32_t>{'a', 10, 'b', 10, 'c'}));
        EXPECT_EQ(glyphs[1].lineHeight, 0.0f); // the markup break carries no metrics
        EXPECT_GT(glyphs[3].lineHeight, 0.0f); // the line feed is a glyph of the font
    }
}

TEST_F(TextFixture, BrokenMarkupIsReportedAndTheTextStillShows)
{
    const glm::ivec4 white(255);
    const int32_t regular = Style("Regular");
    struct Case
    {
        const char* text;
        std::vector<int32_t> codePoints;
        const char* logged; // empty: nothing reported
    };
    const Case cases[] = {
        {"a<x>b", {'a', 'x', '>', 'b'}, ""},
        {"<b>bold", {'b', 'o', 'l', 'd'}, "Expected </b>, recieved "},
        {"<b>x</i>y", {'x', 'i', '>', 'y'}, "Expected b>, recieved i"},
        {"<c#zz0000ff>q</c>", {'q'}, ""},
        {"<c#ff>q</c>", {}, "Expected >, recieved"},
        {"abc</b>def", {'a', 'b', 'c', 'd', 'e', 'f'}, "closing tag without an opening one"},
        {"<n", {10}, "Expected >, recieved"},
        {"end<", {'e', 'n', 'd'}, ""},
        {"<", {}, ""},
    };
    for (const Case& c : cases)
    {
        VeTest::LogCapture log;
        const auto glyphs = Layout(c.text, white, regular);
        EXPECT_EQ(CodePoints(glyphs), c.codePoints) << c.text;
        if (*c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << c.text << ": " << log.Text();
        else
            EXPECT_FALSE(log.Contains("E: ")) << c.text << ": " << log.Text();
    }
    // "<b>bold" keeps its bold glyphs.
    EXPECT_TRUE(
        SameGlyph(Layout("<b>bold", white, regular)[0], Layout("<b>b</b>", white, regular)[0]));
    // Nesting without end is refused past a depth instead of growing the stack.
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<b>";
    deep += "z";
    VeTest::LogCapture log;
    EXPECT_EQ(CodePoints(Layout(deep, white, regular)), (std::vector<int32_t>{'z'}));
    EXPECT_TRUE(log.Contains("nested deeper than"));
}

TEST_F(TextFixture, InvalidUtf8IsReportedAndNothingIsDrawnOrMeasured)
{
    struct Case
    {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {{"ab\xC3", "Not enough space"},
                          {"\xFF"
                           "ab",
                           "Invalid UTF-8"},
                          {"a\xC0\xAF", "Invalid UTF-8"},
                          {"\xE2\x28\xA1", "Invalid UTF-8"},
                          {"\xED\xA0\x80", "Invalid code point"},
                          {"\xF4\x90\x80\x80", "Invalid code point"}};
    for (const Case& c : cases)
    {
        auto result = Engine().GetPipeline()->Layout(c.text, glm::ivec4(255), 0, false);
        ASSERT_FALSE(result.IsOk());
        EXPECT_EQ(result.Reason(), c.reason);
        VeTest::LogCapture log;
        Engine().DrawText(c.text, glm::ivec4(255), 0, {10, 10});
        EXPECT_EQ(Engine().GetBatch()->GetQuadCount(), 0);
        EXPECT_TRUE(log.Contains(c.reason));
        EXPECT_EQ(Engine().GetWordWrappedString(c.text, 10, 0).find('<'), std::string::npos);
    }
    ScopedLocale utf8Locale("C.UTF-8");
    VeTest::LogCapture log;
    EXPECT_EQ(Engine().MeasureText("\xFF", 0), glm::ivec2(5, 0));
}

TEST_F(TextFixture, MeasureTextOfEmptyAndOfLines)
{
    float extent = -1.0f;
    EXPECT_EQ(Engine().MeasureText("", glm::ivec4(255), 0, &extent), glm::ivec2(5, 0));
    EXPECT_EQ(extent, 0.0f);
    const int32_t regular = Style("Regular");
    const auto one = Engine().MeasureText("M", glm::ivec4(255), regular, &extent);
    const auto m = Layout("M", glm::ivec4(255), regular)[0];
    EXPECT_EQ(one, glm::ivec2(OddWidth(m.advance), int32_t(m.ascender - m.descender)));
    // Three lines: the widest line, two completed line heights plus the extent of a line.
    const auto three = Engine().MeasureText("MM<n>MMMM<n>M", glm::ivec4(255), regular);
    EXPECT_EQ(three.x, OddWidth(4 * m.advance));
    EXPECT_EQ(three.y, int32_t(2 * m.lineHeight + (m.ascender - m.descender)));
}

TEST_F(TextFixture, PositionsArePointsScaledByTheDpi)
{
    Engine().SetViewportSize({200, 100});
    Engine().SetDPI(144, 144);
    const auto glyph = Layout("H", glm::ivec4(255), Style("Regular"))[0];
    Engine().DrawText("H", glm::ivec4(255), Style("Regular"), {10, 20});
    ASSERT_EQ(Engine().GetBatch()->GetQuadCount(), 1);
    const auto* v = Engine().GetBatch()->GetVertices();
    EXPECT_FLOAT_EQ(v[0].x * 100.0f, float(20 + glyph.left));
    EXPECT_FLOAT_EQ(v[0].y * -50.0f, float(40 - glyph.top));
    EXPECT_FLOAT_EQ(v[3].x * 100.0f, float(20 + glyph.left + glyph.width));
    Engine().Flush();
    // The same glyph at 72 DPI is another glyph of the cache, half the size.
    Engine().SetDPI(72, 72);
    const auto small = Layout("H", glm::ivec4(255), Style("Regular"))[0];
    EXPECT_FALSE(SameGlyph(glyph, small));
    EXPECT_NEAR(glyph.advance, 2 * small.advance, 1.0f);
}

TEST_F(TextFixture, AlignmentFlagsMoveTheQuads)
{
    Engine().SetViewportSize({200, 100});
    const int32_t regular = Style("Regular");
    const auto glyphs = Layout("Hi", glm::ivec4(255), regular);
    const float width = float(int32_t(glyphs[0].advance) + int32_t(glyphs[1].advance));
    const float extent = glyphs[0].ascender - glyphs[0].descender;
    struct Case
    {
        int32_t flags;
        float dxPixels;
        float dyClip;
    };
    const Case cases[] = {{0, 0.0f, 0.0f},
                          {16, -width, 0.0f},
                          {32, -width / 2, 0.0f},
                          {48, -width, 0.0f},
                          {1, 0.0f, -extent / 100.0f},
                          {4, 0.0f, -extent / 200.0f},
                          {5, 0.0f, -extent / 100.0f}};
    Engine().DrawText("Hi", glm::ivec4(255), regular, {50, 50}, 0);
    const auto plain = Engine().GetBatch()->GetVertices()[0];
    Engine().Flush();
    for (const Case& c : cases)
    {
        Engine().DrawText("Hi", glm::ivec4(255), regular, {50, 50}, c.flags);
        const auto v = Engine().GetBatch()->GetVertices()[0];
        EXPECT_NEAR((v.x - plain.x) * 100.0f, c.dxPixels, 1e-3) << c.flags;
        EXPECT_NEAR(v.y - plain.y, c.dyClip, 1e-5) << c.flags;
        Engine().Flush();
    }
}
