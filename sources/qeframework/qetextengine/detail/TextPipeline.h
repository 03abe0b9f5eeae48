#pragma once
#include "common/Result.h"
#include "qeframework/qetextengine/FontStyle.h"
#include "qeframework/qetextengine/GlyphInfo.h"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <unordered_map>
#include <vector>

class GlyphCache;
class TextShaper;

// Turns a string into glyphs: decodes it (UTF-8, or the local multibyte encoding first),
// interprets the markup "<b>", "<i>", "<c#RRGGBBAA>", "<n>", shapes each run and takes its
// glyphs from the glyph cache. Every layout is kept by a 32-bit key of colour, text, style
// and DPI; an entry also keeps what it was made from, so two texts whose keys collide do
// not share a layout. The layouts go when the atlas is emptied (their atlas positions would
// be stale) and when they grow past a bound.
class TextPipeline
{
public:
    static constexpr size_t kMaxLayouts = 32768;
    static constexpr int kMaxDepth = 64;

    TextPipeline(TextShaper& shaper, GlyphCache& cache, const std::vector<FontStyle>& styles)
        : m_shaper(shaper), m_cache(cache), m_styles(styles)
    {
    }

    static uint32_t LayoutKey(const std::string& text, const glm::ivec4& color, int32_t style,
                              int32_t dpiSalt);

    // The glyphs of the text; a text that does not decode gives the decoder's reason
    // ("Not enough space", "Invalid UTF-8", "Invalid code point").
    Ve::Result<const std::vector<GlyphInfo>*>
    Layout(const std::string& text, const glm::ivec4& color, int32_t style, bool localCodePage);
    void SetDPISalt(int32_t salt) { m_dpiSalt = salt; }
    void ClearLayouts() { m_layouts.clear(); }
    size_t GetLayoutCount() const { return m_layouts.size(); }

private:
    struct Cached
    {
        std::string text;
        glm::ivec4 color{0};
        int32_t style = 0;
        int32_t dpiSalt = 0;
        bool localCodePage = false;
        std::vector<GlyphInfo> glyphs;
    };

    uint32_t Peek() const { return m_codePoints[m_cursor]; }
    void Advance()
    {
        if (m_cursor + 1 < m_codePoints.size())
            ++m_cursor;
    }
    void Parse(int depth);
    bool RunStep();
    bool TagStep(int depth);
    bool Expect(char wanted);
    void ExpectClosing(const char* tag);
    int32_t ReadHexComponent();

    TextShaper& m_shaper;
    GlyphCache& m_cache;
    const std::vector<FontStyle>& m_styles;
    std::vector<uint32_t> m_codePoints; // ends with 0
    size_t m_cursor = 0;
    std::vector<GlyphInfo> m_output;
    std::unordered_map<uint32_t, Cached> m_layouts;
    bool m_bold = false;
    bool m_italic = false;
    int32_t m_style = 0;
    std::array<int32_t, 4> m_color{0, 0, 0, 0};
    int32_t m_dpiSalt = (72 & 255) * 257;
};
