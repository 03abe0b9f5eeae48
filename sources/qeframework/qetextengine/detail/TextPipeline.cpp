#include "qeframework/qetextengine/detail/TextPipeline.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/file/TextEncodings.h"
#include "qeframework/qetextengine/detail/GlyphCache.h"
#include "qeframework/qetextengine/detail/TextShaper.h"

#include <algorithm>
#include <utf8.h>
#include <xxhash.h>

uint32_t TextPipeline::LayoutKey(const std::string& text, const glm::ivec4& color, int32_t style,
                                 int32_t dpiSalt)
{
    const int32_t components[4] = {color.r, color.g, color.b, color.a};
    const uint32_t colorHash = XXH32(components, sizeof(components), 0);
    const uint32_t textHash = XXH32(text.data(), text.size(), uint32_t(style * 4));
    return colorHash ^ textHash ^ uint32_t(dpiSalt);
}

Ve::Result<const std::vector<GlyphInfo>*> TextPipeline::Layout(const std::string& text,
                                                               const glm::ivec4& color,
                                                               int32_t style, bool localCodePage)
{
    const uint32_t key = LayoutKey(text, color, style, m_dpiSalt);
    if (auto found = m_layouts.find(key); found != m_layouts.end())
    {
        const Cached& cached = found->second;
        if (cached.text == text && cached.color == color && cached.style == style &&
            cached.dpiSalt == m_dpiSalt && cached.localCodePage == localCodePage)
            return &cached.glyphs;
    }

    m_codePoints.clear();
    m_output.clear();
    m_bold = false;
    m_italic = false;
    m_style = style;
    for (int i = 0; i < 4; ++i)
        m_color[size_t(i)] = std::clamp(color[i], 0, 255);
    m_cursor = 0;

    const std::string utf8 = localCodePage ? NativeToUtf8(text) : text;
    try
    {
        auto it = utf8.begin();
        while (it != utf8.end())
            m_codePoints.push_back(utf8::next(it, utf8.end()));
    }
    catch (const utf8::not_enough_room&)
    {
        return Ve::Result<const std::vector<GlyphInfo>*>::Error("Not enough space");
    }
    catch (const utf8::invalid_utf8&)
    {
        return Ve::Result<const std::vector<GlyphInfo>*>::Error("Invalid UTF-8");
    }
    catch (const utf8::invalid_code_point&)
    {
        return Ve::Result<const std::vector<GlyphInfo>*>::Error("Invalid code point");
    }
    m_codePoints.push_back(0);

    // A glyph that fills the atlas empties it, and with it the positions of the glyphs
    // this layout took before: lay the text out once more on the fresh atlas.
    const int32_t resets = m_cache.GetResetCount();
    Parse(0);
    if (m_cache.GetResetCount() != resets)
    {
        m_output.clear();
        m_bold = m_italic = false;
        for (int i = 0; i < 4; ++i)
            m_color[size_t(i)] = std::clamp(color[i], 0, 255);
        m_cursor = 0;
        Parse(0);
    }

    if (m_layouts.size() >= kMaxLayouts)
        m_layouts.clear();
    Cached& cached = m_layouts[key];
    cached.text = text;
    cached.color = color;
    cached.style = style;
    cached.dpiSalt = m_dpiSalt;
    cached.localCodePage = localCodePage;
    cached.glyphs = m_output;
    return &cached.glyphs;
}

void TextPipeline::Parse(int depth)
{
    while (RunStep() || TagStep(depth))
    {
    }
}

bool TextPipeline::RunStep()
{
    const size_t start = m_cursor;
    size_t end = start;
    while (m_codePoints[end] != 0 && m_codePoints[end] != '<')
        ++end;
    if (end == start)
        return false;
    const auto& entries = m_shaper.Shape(&m_codePoints[start], end - start, m_bold, m_italic);
    for (const auto& entry : entries)
    {
        GlyphInfo glyph = m_cache.GetGlyph(entry.fontId, m_style, entry.glyphIndex, m_dpiSalt);
        glyph.codePoint = int32_t(entry.codePoint);
        for (int i = 0; i < 4; ++i)
            glyph.color[i] = uint8_t(m_color[size_t(i)]);
        m_output.push_back(glyph);
    }
    m_cursor = end;
    return true;
}

bool TextPipeline::Expect(char wanted)
{
    const uint32_t found = Peek();
    if (found == uint32_t(wanted))
    {
        Advance();
        return true;
    }
    VE_LOG_ERROR("Expected %c, recieved %c", wanted, char(found));
    return false;
}

void TextPipeline::ExpectClosing(const char* tag)
{
    for (const char* c = tag; *c; ++c)
    {
        const uint32_t found = Peek();
        if (found != uint32_t(uint8_t(*c)))
        {
            VE_LOG_ERROR("Expected %s, recieved %c", c, char(found));
            return;
        }
        Advance();
    }
}

int32_t TextPipeline::ReadHexComponent()
{
    // Two characters read as a hexadecimal number: leading hex digits count, the rest is
    // ignored, as the C conversion does.
    int32_t value = 0;
    bool digits = true;
    for (int i = 0; i < 2; ++i)
    {
        const uint32_t c = Peek();
        if (c == 0)
            break;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = int(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = int(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = int(c - 'A' + 10);
        if (digit < 0)
            digits = false;
        if (digits)
            value = value * 16 + digit;
        Advance();
    }
    return value;
}

bool TextPipeline::TagStep(int depth)
{
    if (Peek() != '<')
        return false;
    const size_t open = m_cursor;
    Advance();
    const uint32_t kind = Peek();
    if (kind == '/')
    {
        if (depth > 0)
        {
            m_cursor = open; // ends the enclosing element
            return false;
        }
        // A closing tag with nothing open would end the whole text here; report it and
        // skip it instead, so the rest of the text still shows.
        VE_LOG_ERROR("TextEngine: closing tag without an opening one at character %zu", open);
        while (Peek() != 0 && Peek() != '>')
            Advance();
        if (Peek() == '>')
            Advance();
        return true;
    }
    if ((kind == 'b' || kind == 'i' || kind == 'c') && depth >= kMaxDepth)
    {
        // Nesting this deep is no real markup; refusing it keeps the parser's stack bounded.
        VE_LOG_ERROR("TextEngine: markup nested deeper than %d at character %zu", kMaxDepth, open);
        while (Peek() != 0 && Peek() != '>')
            Advance();
        if (Peek() == '>')
            Advance();
        return true;
    }
    if (kind == 'b' || kind == 'i')
    {
        Advance();
        Expect('>');
        bool& flag = kind == 'b' ? m_bold : m_italic;
        const bool previous = flag;
        flag = true;
        Parse(depth + 1);
        flag = previous;
        ExpectClosing(kind == 'b' ? "</b>" : "</i>");
        return true;
    }
    if (kind == 'c')
    {
        Advance();
        Expect('#');
        std::array<int32_t, 4> color{};
        for (auto& component : color)
            component = ReadHexComponent();
        Expect('>');
        const auto previous = m_color;
        m_color = color;
        Parse(depth + 1);
        m_color = previous;
        ExpectClosing("</c>");
        return true;
    }
    if (kind == 'n')
    {
        Advance();
        Expect('>');
        GlyphInfo lineBreak;
        lineBreak.codePoint = 10;
        m_output.push_back(lineBreak);
        return true;
    }
    // Not a tag: the "<" is dropped and what follows is text.
    return true;
}
