#include "TextTestSupport.h"

#include "qeframework/qetextengine/detail/GlyphBatch.h"
#include "qeframework/qetextengine/detail/GlyphCache.h"
#include "qeframework/qetextengine/detail/TextPipeline.h"
#include "qeframework/qetextengine/detail/TextShaper.h"
#include "qeframework/qevr/RenderStatistics.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>

using VeTest::RGBA8;
using VeTest::TextFixture;

namespace
{
struct Coverage
{
    int red = 0, green = 0, blue = 0, lit = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

// Pixels of a read-back target (rows bottom first) counted by their dominant channel, and
// the box of every lit pixel in top-down rows.
Coverage Count(const std::vector<RGBA8>& pixels, int width, int height, int x0 = 0, int x1 = -1)
{
    Coverage c;
    if (x1 < 0)
        x1 = width;
    for (int y = 0; y < height; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const RGBA8 p = pixels[size_t(y * width + x)];
            if (p.r < 64 && p.g < 64 && p.b < 64)
                continue;
            ++c.lit;
            if (p.r > 2 * p.g && p.r > 2 * p.b)
                ++c.red;
            if (p.g > 2 * p.r && p.g > 2 * p.b)
                ++c.green;
            if (p.b > 2 * p.r && p.b > 2 * p.g)
                ++c.blue;
            const int top = height - 1 - y;
            c.minX = std::min(c.minX, x);
            c.maxX = std::max(c.maxX, x);
            c.minY = std::min(c.minY, top);
            c.maxY = std::max(c.maxY, top);
        }
    return c;
}
} // namespace

TEST_F(TextFixture, MarkupColoursAndBoldShowInThePixels)
{
    const int32_t regular = Style("Regular");
    Engine().DrawText("<c#FF0000FF>HHH</c><c#0000FFFF>HHH</c>", glm::ivec4(0, 255, 0, 255), regular,
                      {4, 30});
    Engine().DrawText("HHH", glm::ivec4(0, 255, 0, 255), regular, {4, 56});
    Engine().Flush();
    const auto pixels = m_scene->Pixels();
    const int w = m_scene->Width();
    const int h = m_scene->Height();
    const float advance =
        float((**Engine().GetPipeline()->Layout("H", glm::ivec4(255), regular, false))[0].advance);
    const int split = 4 + int(3 * advance);
    // Top line: red then blue; bottom line green. Read-back rows are bottom first.
    std::vector<RGBA8> top(pixels.begin() + (h - 34) * w, pixels.end());
    std::vector<RGBA8> bottom(pixels.begin(), pixels.begin() + (h - 34) * w);
    const Coverage left = Count(top, w, 34, 0, split);
    const Coverage right = Count(top, w, 34, split, w);
    const Coverage green = Count(bottom, w, h - 34);
    EXPECT_GT(left.red, 20);
    EXPECT_EQ(left.blue, 0);
    EXPECT_GT(right.blue, 20);
    EXPECT_EQ(right.red, 0);
    EXPECT_GT(green.green, 20);
    EXPECT_EQ(green.red + green.blue, 0);

    // Bold strokes are thicker: more lit pixels for the same letters.
    m_scene->Clear(0, 0, 0, 1);
    Engine().DrawText("HHH", glm::ivec4(255), regular, {4, 30});
    Engine().DrawText("<b>HHH</b>", glm::ivec4(255), regular, {4, 56});
    Engine().Flush();
    const auto styled = m_scene->Pixels();
    std::vector<RGBA8> plainRow(styled.begin() + (h - 34) * w, styled.end());
    std::vector<RGBA8> boldRow(styled.begin(), styled.begin() + (h - 34) * w);
    EXPECT_GT(Count(boldRow, w, h - 34).lit, Count(plainRow, w, 34).lit * 5 / 4);
}

TEST_F(TextFixture, DrawnTextSitsOnItsBaselineAndAlignsAroundThePosition)
{
    const int32_t regular = Style("Regular");
    const auto glyph = (**Engine().GetPipeline()->Layout("H", glm::ivec4(255), regular, false))[0];
    const int w = m_scene->Width();
    const int h = m_scene->Height();
    Engine().DrawText("H", glm::ivec4(255), regular, {20, 40});
    Engine().Flush();
    const Coverage left = Count(m_scene->Pixels(), w, h);
    EXPECT_NEAR(left.minX, 20 + glyph.left, 1);
    EXPECT_NEAR(left.maxY, 39, 1); // the baseline is row 40
    EXPECT_NEAR(left.minY, 40 - glyph.top, 1);

    m_scene->Clear(0, 0, 0, 1);
    Engine().DrawText("HH", glm::ivec4(255), regular, {64, 32}, TextEngine::HCENTER);
    Engine().Flush();
    const Coverage centred = Count(m_scene->Pixels(), w, h);
    EXPECT_NEAR((centred.minX + centred.maxX) / 2.0, 64.0, 2.0);
}

TEST_F(TextFixture, FirstGlyphsPackFromTheCornerAndRowsFollowTheRowBottom)
{
    GlyphCache* cache = Engine().GetGlyphCache();
    const int32_t style = Engine().AddFontStyle("Big", 100, 0, 0);
    std::vector<GlyphInfo> placed;
    for (uint32_t index = 36; placed.size() < 12; ++index)
    {
        const GlyphInfo glyph = cache->GetGlyph(0, style, index, (72 & 255) * 257);
        if (glyph.width > 0)
            placed.push_back(glyph);
    }
    EXPECT_EQ(placed[0].atlasX, 3);
    EXPECT_EQ(placed[0].atlasY, 3);
    int rowBottom = 0;
    for (size_t i = 1; i < placed.size(); ++i)
    {
        const GlyphInfo& previous = placed[i - 1];
        rowBottom = std::max(rowBottom, previous.atlasY + previous.height);
        if (placed[i].atlasY == previous.atlasY)
            EXPECT_EQ(placed[i].atlasX, previous.atlasX + previous.width + 3);
        else
        {
            EXPECT_GT(previous.atlasX + previous.width + 3 + placed[i].width, 1024);
            EXPECT_EQ(placed[i].atlasX, 3);
            EXPECT_EQ(placed[i].atlasY, rowBottom + 3);
        }
    }
    // The same glyph at another DPI is rasterised again.
    const size_t before = cache->GetGlyphCount();
    cache->GetGlyph(0, style, 40, (72 & 255) * 257);
    EXPECT_EQ(cache->GetGlyphCount(), before);
    cache->SetDPI(96, 96);
    cache->GetGlyph(0, style, 40, (96 & 255) * 257);
    EXPECT_EQ(cache->GetGlyphCount(), before + 1);
}

TEST_F(TextFixture, AFullAtlasDropsEveryGlyphAfterDrawingWhatWasQueued)
{
    const int32_t regular = Style("Regular");
    Engine().DrawText("<c#FF0000FF>EEEE</c>", glm::ivec4(255), regular, {4, 30});
    ASSERT_EQ(Engine().GetBatch()->GetQuadCount(), 4);
    const size_t layoutsBefore = Engine().GetPipeline()->GetLayoutCount();
    EXPECT_GT(layoutsBefore, 0u);

    GlyphCache* cache = Engine().GetGlyphCache();
    const int32_t big = Engine().AddFontStyle("Huge", 120, 0, 0);
    GlyphInfo last;
    uint32_t index = 36;
    while (cache->GetResetCount() == 0)
        last = cache->GetGlyph(0, big, index++, (72 & 255) * 257);
    // The glyph that overflowed is the only one left, in the corner.
    EXPECT_EQ(cache->GetGlyphCount(), 1u);
    EXPECT_EQ(last.atlasX, 3);
    EXPECT_EQ(last.atlasY, 3);
    EXPECT_GT(index - 36, 40u);
    // What was queued was drawn with the old atlas before it was cleared, and the layouts
    // that pointed into it are gone.
    EXPECT_EQ(Engine().GetBatch()->GetQuadCount(), 0);
    EXPECT_EQ(Engine().GetPipeline()->GetLayoutCount(), 0u);
    const Coverage red = Count(m_scene->Pixels(), m_scene->Width(), m_scene->Height());
    EXPECT_GT(red.red, 20);

    // Text laid out again afterwards draws right on the fresh atlas.
    m_scene->Clear(0, 0, 0, 1);
    Engine().DrawText("<c#00FF00FF>EEEE</c>", glm::ivec4(255), regular, {4, 30});
    Engine().Flush();
    const Coverage green = Count(m_scene->Pixels(), m_scene->Width(), m_scene->Height());
    EXPECT_NEAR(green.green, red.red, red.red / 10);
}

TEST_F(TextFixture, AFullBatchIsDrawnEarlyAndNoGlyphIsLost)
{
    Engine().SetViewportSize({128, 64});
    std::string text(3000, '.');
    Qe::RenderStatistics::Get().UpdateFPS(0.0f);
    const int32_t before = Qe::RenderStatistics::Get().GetDrawCalls();
    Engine().DrawText(text, glm::ivec4(255), Style("Minimum"), {0, 10});
    EXPECT_EQ(Qe::RenderStatistics::Get().GetDrawCalls() - before, 1);
    EXPECT_EQ(Engine().GetBatch()->GetQuadCount(), 3000 - GlyphBatch::kMaxQuads);
    Engine().Flush();
    EXPECT_EQ(Qe::RenderStatistics::Get().GetDrawCalls() - before, 2);
}

TEST_F(TextFixture, GlyphsTooBigForAnAtlasCellKeepTheirAdvanceAndDrawEmpty)
{
    VeTest::LogCapture log;
    const int32_t giant = Engine().AddFontStyle("Giant", 400, 0, 0);
    const auto result = Engine().GetPipeline()->Layout("W", glm::ivec4(255), giant, false);
    ASSERT_TRUE(result.IsOk());
    const GlyphInfo glyph = (**result)[0];
    EXPECT_EQ(glyph.width, 0);
    EXPECT_GT(glyph.advance, 300.0f);
    EXPECT_TRUE(log.Contains("more than the 255 x 255"));
}

TEST_F(TextFixture, StyleWithoutHeightIsReportedAndDrawsNothing)
{
    VeTest::LogCapture log;
    const int32_t flat = Engine().AddFontStyle("Flat", 0, 0, 0);
    EXPECT_TRUE(log.Contains("has height 0"));
    Engine().DrawText("abc", glm::ivec4(255), flat, {4, 30});
    EXPECT_EQ(Engine().GetBatch()->GetQuadCount(), 0);
    EXPECT_EQ(Engine().MeasureText("abc", flat), glm::ivec2(5, 0));
}

TEST_F(TextFixture, OutlinedStylesPutTheGlyphInsideItsRing)
{
    const int32_t outlined = Engine().AddFontStyle("Ring", 20, 2, 0);
    const int32_t plain = Engine().AddFontStyle("Plain", 20, 0, 0);
    const auto ring = (**Engine().GetPipeline()->Layout("O", glm::ivec4(255), outlined, false))[0];
    const auto bare = (**Engine().GetPipeline()->Layout("O", glm::ivec4(255), plain, false))[0];
    EXPECT_EQ(ring.width, ring.outlineWidth);
    EXPECT_GE(ring.outlineWidth, bare.width + 3);
    EXPECT_EQ(ring.advance, bare.advance);
    // The cell grows around the glyph: its corner moves left and up by about the stroke.
    EXPECT_NEAR(ring.left, bare.left - 2, 1);
    EXPECT_NEAR(ring.top, bare.top + 2, 1);

    const int32_t shadowed = Engine().AddFontStyle("Shade", 20, 0, 6);
    const auto shade = (**Engine().GetPipeline()->Layout("O", glm::ivec4(255), shadowed, false))[0];
    EXPECT_EQ(shade.width, bare.width + 3);
    EXPECT_EQ(shade.height, bare.height + 6);
}

TEST(TextEngineFonts, VariantsAndFamiliesFallBack)
{
    VeTest::AddFontResources();
    VeTest::EngineScene scene(32, 32);
    if (!scene.Valid())
        GTEST_SKIP() << scene.Error();
    VeTest::TempDir dir;
    const auto broken = dir.Path() / "broken.ttf";
    std::ofstream(broken) << "this is no font";
    TextEngine& engine = TextEngine::Instance();
    engine.Free();
    TypefaceDescription mono;
    mono.paths[0] = "fonts/DejaVuSansMono.ttf";
    mono.paths[1] = broken.string(); // bold cannot open
    TypefaceDescription missing;
    missing.paths[0] = "fonts/NoSuchFont.ttf";
    TypefaceDescription sans;
    sans.paths[0] = "fonts/DejaVuSans.ttf";
    VeTest::LogCapture log;
    engine.Init({mono, missing, sans});
    EXPECT_TRUE(log.Contains("no font FreeType can open"));
    EXPECT_TRUE(log.Contains("cannot open font file fonts/NoSuchFont.ttf"));
    ASSERT_EQ(engine.GetFamilies().size(), 3u);
    EXPECT_EQ(engine.GetFamilies()[0].faces[1], nullptr);
    EXPECT_EQ(engine.GetFamilies()[1].faces[0], nullptr);

    TextShaper shaper(engine.GetFamilies(), 0);
    // Bold falls back to the family's regular face and names that variant.
    EXPECT_EQ(shaper.Resolve('A', true, false).fontId, 0);
    EXPECT_EQ(shaper.Resolve('A', true, true).fontId, 0);
    // A character the first typeface lacks comes from the third.
    uint32_t onlyInSans = 0;
    for (uint32_t c = 0x2190; c < 0x2c00 && !onlyInSans; ++c)
    {
        const auto resolved = shaper.Resolve(c, false, false);
        if (resolved.fontId == 8 && resolved.glyphIndex != 0)
            onlyInSans = c;
    }
    EXPECT_NE(onlyInSans, 0u);
    // A character no typeface has is glyph 0 of font 0.
    const auto none = shaper.Resolve(0x10FFFD, false, false);
    EXPECT_EQ(none.fontId, 0);
    EXPECT_EQ(none.glyphIndex, 0u);
    engine.Free();
}
