#include "qeframework/qetextengine/detail/GlyphCache.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

namespace
{
// The glyph a FreeType call left, freed on every path.
struct GlyphHolder
{
    FT_Glyph glyph = nullptr;
    ~GlyphHolder()
    {
        if (glyph)
            FT_Done_Glyph(glyph);
    }
};

int8_t ClampBearing(int value)
{
    return int8_t(std::clamp(value, -128, 127));
}
} // namespace

GlyphCache::GlyphCache(FT_LibraryRec_* library, const std::vector<FontFamily>& families,
                       const std::vector<FontStyle>& styles)
    : m_staging(kStagingBytes, 255), m_families(families), m_styles(styles)
{
    if (library)
        FT_Stroker_New(library, &m_stroker);
    auto& gl = OpenGL::Get();
    m_atlas = Qe::Texture::Create();
    m_atlas->Bind(0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RG8, kAtlasSize, kAtlasSize, 0, GL_RG, GL_UNSIGNED_BYTE,
                  nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    m_atlas->Unbind();
    // An atlas with undefined texels would show garbage around glyphs drawn with filtering.
    ClearAtlas();
}

GlyphCache::~GlyphCache()
{
    if (m_stroker)
        FT_Stroker_Done(m_stroker);
}

uint32_t GlyphCache::GlyphKey(int32_t fontId, int32_t styleId, uint32_t glyphIndex, int32_t dpiSalt)
{
    const uint32_t key =
        (uint32_t(fontId) & 63u) << 24 | (uint32_t(styleId) & 255u) << 16 | (glyphIndex & 65535u);
    return key ^ uint32_t(dpiSalt);
}

FT_FaceRec_* GlyphCache::FaceOf(const std::vector<FontFamily>& families, int32_t fontId)
{
    if (fontId < 0 || size_t(fontId / 4) >= families.size())
        return nullptr;
    const FontFamily& family = families[size_t(fontId / 4)];
    if (FT_FaceRec_* face = family.faces[size_t(fontId % 4)])
        return face;
    for (FT_FaceRec_* face : family.faces)
        if (face)
            return face;
    return nullptr;
}

void GlyphCache::SetDPI(int32_t x, int32_t y)
{
    m_dpi[0] = x;
    m_dpi[1] = y;
}

void GlyphCache::ClearAtlas()
{
    auto& gl = OpenGL::Get();
    if (gl.ClearTexImage)
    {
        const uint8_t zero[2] = {0, 0};
        gl.ClearTexImage(m_atlas->GetId(), 0, GL_RG, GL_UNSIGNED_BYTE, zero);
        return;
    }
    std::vector<uint8_t> zeros(size_t(kAtlasSize) * kAtlasSize * 2, 0);
    m_atlas->Bind(0);
    GLint alignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlasSize, kAtlasSize, GL_RG, GL_UNSIGNED_BYTE,
                     zeros.data());
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    m_atlas->Unbind();
}

void GlyphCache::Reserve(int w, int h, int shadow, uint16_t& x, uint16_t& y)
{
    if (m_cursorX + shadow + w > kAtlasSize)
    {
        m_cursorX = kGap;
        m_cursorY = uint16_t(m_rowBottom + kGap);
    }
    m_rowBottom = uint16_t(std::max<int>(m_rowBottom, m_cursorY + h + shadow));
    if (m_rowBottom > kAtlasSize)
    {
        // Full: every glyph goes, and whatever still refers to the old texels is told first.
        if (OnReset)
            OnReset();
        m_glyphs.clear();
        ClearAtlas();
        ++m_resets;
        m_cursorX = kGap;
        m_cursorY = kGap;
        m_rowBottom = uint16_t(kGap + h + shadow);
    }
    x = m_cursorX;
    y = m_cursorY;
}

void GlyphCache::Upload(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    auto& gl = OpenGL::Get();
    m_atlas->Bind(0);
    GLint alignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RG, GL_UNSIGNED_BYTE, m_staging.data());
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    m_atlas->Unbind();
}

const GlyphInfo& GlyphCache::GetGlyph(int32_t fontId, int32_t styleId, uint32_t glyphIndex,
                                      int32_t dpiSalt)
{
    const uint32_t key = GlyphKey(fontId, styleId, glyphIndex, dpiSalt);
    if (auto found = m_glyphs.find(key); found != m_glyphs.end())
        return found->second;

    GlyphInfo info;
    FT_Face face = FaceOf(m_families, fontId);
    const FontStyle* style = (styleId >= 0 && size_t(styleId) < m_styles.size())
                                 ? &m_styles[size_t(styleId)]
                                 : (m_styles.empty() ? nullptr : &m_styles[0]);
    if (!face || !style || style->height <= 0 ||
        FT_Set_Char_Size(face, 0, FT_F26Dot6(style->height) * 64, FT_UInt(m_dpi[0]),
                         FT_UInt(m_dpi[1])) != 0 ||
        FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_BITMAP) != 0)
        return m_glyphs[key] = info;

    GlyphHolder glyph;
    if (FT_Get_Glyph(face->glyph, &glyph.glyph) != 0)
        return m_glyphs[key] = info;
    info.advance = float(face->glyph->metrics.horiAdvance) / 64.0f;
    info.verticalAdvance = float(face->glyph->metrics.vertAdvance) / 64.0f;
    info.lineHeight = float(face->size->metrics.height) / 64.0f;
    info.ascender = float(face->size->metrics.ascender) / 64.0f;
    info.descender = float(face->size->metrics.descender) / 64.0f;

    GlyphHolder outline;
    if (style->stroke > 0 && m_stroker && glyph.glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
        FT_Glyph_Copy(glyph.glyph, &outline.glyph) == 0)
    {
        FT_Stroker_Set(m_stroker, FT_Fixed(style->stroke) * 64, FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
        if (FT_Glyph_StrokeBorder(&outline.glyph, m_stroker, false, true) != 0 ||
            FT_Glyph_To_Bitmap(&outline.glyph, FT_RENDER_MODE_NORMAL, nullptr, true) != 0)
        {
            FT_Done_Glyph(outline.glyph);
            outline.glyph = nullptr;
        }
    }
    if (FT_Glyph_To_Bitmap(&glyph.glyph, FT_RENDER_MODE_NORMAL, nullptr, true) != 0)
        return m_glyphs[key] = info;

    const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph.glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    const FT_Bitmap* stroked =
        outline.glyph ? &reinterpret_cast<FT_BitmapGlyph>(outline.glyph)->bitmap : nullptr;
    const int w = int(bitmap.width);
    const int h = int(bitmap.rows);
    const int ow = stroked ? int(stroked->width) : 0;
    const int oh = stroked ? int(stroked->rows) : 0;
    const int shadow = std::max(0, style->shadow);
    int rw = w;
    int rh = h;
    if (stroked)
    {
        rw = ow;
        rh = oh;
    }
    else if (shadow > 0)
    {
        rw = w + shadow / 2;
        rh = h + shadow;
    }
    // Sizes and bearings are stored in eight bits: a bigger glyph keeps its metrics and is
    // drawn empty rather than wrapped into garbage.
    if (rw > 255 || rh > 255 || w > 255 || h > 255)
    {
        Print(LogLevel::Warning,
              "TextEngine: glyph %u of style \"%s\" is %d x %d pixels, more than the 255 x 255 "
              "an atlas cell holds; it is drawn empty\n",
              glyphIndex, style->name.c_str(), rw, rh);
        return m_glyphs[key] = info;
    }

    int offsetX = 0;
    int offsetY = 0;
    info.left = ClampBearing(bitmapGlyph->left);
    info.top = ClampBearing(bitmapGlyph->top);
    std::fill(m_staging.begin(), m_staging.begin() + size_t(rw) * rh * 2, uint8_t(0));
    if (stroked)
    {
        offsetX = int(std::lround((ow - w) / 2.0));
        offsetY = int(std::lround((oh - h) / 2.0));
        for (int row = 0; row < oh; ++row)
            for (int col = 0; col < ow; ++col)
                m_staging[size_t(row * rw + col) * 2] = stroked->buffer[row * stroked->pitch + col];
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
            {
                const int x = col + offsetX;
                const int y = row + offsetY;
                if (x >= 0 && x < rw && y >= 0 && y < rh)
                    m_staging[size_t(y * rw + x) * 2 + 1] = bitmap.buffer[row * bitmap.pitch + col];
            }
        // The cell is the outline's: move its corner so that the glyph inside lands where
        // the glyph alone would have.
        info.left = ClampBearing(bitmapGlyph->left - offsetX);
        info.top = ClampBearing(bitmapGlyph->top + offsetY);
        info.outlineWidth = uint8_t(ow);
        info.outlineHeight = uint8_t(oh);
    }
    else
    {
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
            {
                const uint8_t value = bitmap.buffer[row * bitmap.pitch + col];
                m_staging[size_t(row * rw + col) * 2] = value;
                m_staging[size_t(row * rw + col) * 2 + 1] = value;
            }
    }
    info.width = uint8_t(rw);
    info.height = uint8_t(rh);

    uint16_t x = 0;
    uint16_t y = 0;
    Reserve(rw, rh, shadow, x, y);
    info.atlasX = x;
    info.atlasY = y;
    Upload(x, y, rw, rh);
    m_cursorX = uint16_t(m_cursorX + rw + kGap);
    return m_glyphs[key] = info;
}
