#pragma once
#include "qeframework/qetextengine/FontStyle.h"
#include "qeframework/qetextengine/GlyphInfo.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/Texture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct FT_StrokerRec_;

// Glyphs rasterised once per (font, style, glyph, DPI) into one 1024 x 1024 two-channel
// atlas (first channel the outline, second the glyph), packed in shelves with 3-texel
// gaps. When the atlas is full every glyph is dropped at once and the atlas cleared; the
// owner is told first (OnReset) so that nothing drawn later refers to the old texels.
class GlyphCache
{
public:
    static constexpr int kAtlasSize = 1024;
    static constexpr int kGap = 3;
    static constexpr size_t kStagingBytes = 131072;

    GlyphCache(FT_LibraryRec_* library, const std::vector<FontFamily>& families,
               const std::vector<FontStyle>& styles);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    static uint32_t GlyphKey(int32_t fontId, int32_t styleId, uint32_t glyphIndex, int32_t dpiSalt);
    // The face of a font id: its family's variant, or the family's first face in variant
    // order when that variant has none. Null when the family has no face at all.
    static FT_FaceRec_* FaceOf(const std::vector<FontFamily>& families, int32_t fontId);

    const GlyphInfo& GetGlyph(int32_t fontId, int32_t styleId, uint32_t glyphIndex,
                              int32_t dpiSalt);

    void SetDPI(int32_t x, int32_t y);
    const Qe::TexturePtr& GetAtlas() const { return m_atlas; }
    size_t GetGlyphCount() const { return m_glyphs.size(); }
    // Times the atlas filled up and was emptied.
    int32_t GetResetCount() const { return m_resets; }
    std::function<void()> OnReset;

private:
    // Places a rectangle of w x h texels; empties the atlas first when it does not fit.
    void Reserve(int w, int h, int shadow, uint16_t& x, uint16_t& y);
    void Upload(int x, int y, int w, int h);
    void ClearAtlas();

    std::map<uint32_t, GlyphInfo> m_glyphs;
    Qe::TexturePtr m_atlas;
    FT_StrokerRec_* m_stroker = nullptr;
    uint16_t m_cursorX = kGap;
    uint16_t m_cursorY = kGap;
    uint16_t m_rowBottom = kGap;
    int32_t m_dpi[2] = {72, 72};
    std::vector<uint8_t> m_staging;

    const std::vector<FontFamily>& m_families;
    const std::vector<FontStyle>& m_styles;
    int32_t m_resets = 0;
};
