#include "qeframework/qetextengine/TextEngine.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileBridge.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qetextengine/detail/GlyphBatch.h"
#include "qeframework/qetextengine/detail/GlyphCache.h"
#include "qeframework/qetextengine/detail/TextPipeline.h"
#include "qeframework/qetextengine/detail/TextShaper.h"

#include <algorithm>
#include <ft2build.h>
#include <sstream>
#include FT_FREETYPE_H

namespace
{
// FreeType reads font files through the framework's file system, so that fonts inside the
// resource archive are found: one stream per face, closed (and freed) by FreeType.
unsigned long ReadStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                         unsigned long count)
{
    FILE* file = static_cast<FILE*>(stream->descriptor.pointer);
    if (FileBridgeSeek(file, long(offset), SEEK_SET) != 0)
        return count == 0 ? 1 : 0; // a failed seek is reported as non-zero
    if (count == 0)
        return 0;
    return static_cast<unsigned long>(FileBridgeRead(buffer, 1, count, file));
}

void CloseStream(FT_Stream stream)
{
    FileBridgeClose(static_cast<FILE*>(stream->descriptor.pointer));
    delete stream;
}

FT_Face OpenFace(FT_Library library, const std::string& path, int32_t faceIndex)
{
    FILE* file = FileBridgeOpen(path.c_str(), "rb");
    if (!file)
    {
        VE_LOG_ERROR("TextEngine: cannot open font file %s", path.c_str());
        return nullptr;
    }
    FileBridgeSeek(file, 0, SEEK_END);
    const long size = FileBridgeTell(file);
    FileBridgeSeek(file, 0, SEEK_SET);
    auto* stream = new FT_StreamRec();
    stream->size = size > 0 ? static_cast<unsigned long>(size) : 0;
    stream->descriptor.pointer = file;
    stream->read = ReadStream;
    stream->close = CloseStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    FT_Face face = nullptr;
    // FreeType closes the stream itself, also when the face does not open.
    if (FT_Open_Face(library, &args, faceIndex, &face) != 0)
    {
        VE_LOG_ERROR("TextEngine: %s is no font FreeType can open", path.c_str());
        return nullptr;
    }
    FT_Set_Pixel_Sizes(face, 0, 16);
    return face;
}

int32_t DpiSalt(int32_t horizontalDpi)
{
    return (horizontalDpi & 255) * 257;
}

glm::ivec2 MeasureGlyphs(const std::vector<GlyphInfo>& glyphs, float* ascenderMinusDescender)
{
    float lineWidth = 0.0f;
    float widest = 0.0f;
    float lineHeight = 0.0f;
    float total = 0.0f;
    float extent = 0.0f;
    for (const GlyphInfo& glyph : glyphs)
    {
        lineHeight = std::max(lineHeight, glyph.lineHeight);
        extent = std::max(extent, glyph.ascender - glyph.descender);
        if (glyph.codePoint == 10)
        {
            total += lineHeight;
            lineHeight = 0.0f;
            lineWidth = 0.0f;
            continue;
        }
        lineWidth += glyph.advance;
        widest = std::max(widest, lineWidth);
    }
    if (ascenderMinusDescender)
        *ascenderMinusDescender = extent;
    int32_t width = int32_t(widest) + 4;
    if (int32_t(widest) % 2 == 0)
        ++width;
    return {width, int32_t(total + extent)};
}
} // namespace

TextEngine& TextEngine::Instance()
{
    static TextEngine engine;
    return engine;
}

TextEngine::TextEngine() = default;

TextEngine::~TextEngine()
{
    Free();
}

bool TextEngine::IsInitialized() const
{
    return m_library != nullptr;
}

void TextEngine::Init(const std::vector<TypefaceDescription>& typefaces)
{
    if (!m_library && FT_Init_FreeType(&m_library) != 0)
    {
        VE_LOG_ERROR("TextEngine: FreeType did not start");
        m_library = nullptr;
        return;
    }
    for (const TypefaceDescription& typeface : typefaces)
    {
        FontFamily family;
        for (size_t v = 0; v < 4; ++v)
            if (!typeface.paths[v].empty())
                family.faces[v] = OpenFace(m_library, typeface.paths[v], typeface.faceIndex);
        m_families.push_back(family);
    }
    m_primaryFamily = 0;
    // The pipeline and the batch refer to the cache: the old ones go first.
    m_batch.reset();
    m_pipeline.reset();
    m_glyphCache.reset();
    m_shaper = std::make_unique<TextShaper>(m_families, m_primaryFamily);
    m_glyphCache = std::make_unique<GlyphCache>(m_library, m_families, m_styles);
    m_glyphCache->SetDPI(m_dpi.x, m_dpi.y);
    m_pipeline = std::make_unique<TextPipeline>(*m_shaper, *m_glyphCache, m_styles);
    m_pipeline->SetDPISalt(DpiSalt(m_dpi.x));
    m_batch = std::make_unique<GlyphBatch>();
    m_batch->SetAtlasSize(GlyphCache::kAtlasSize, GlyphCache::kAtlasSize);
    m_batch->OnFull = [this] { Flush(); };
    // Quads waiting for the old atlas are drawn before it is cleared; layouts that point
    // into it go.
    m_glyphCache->OnReset = [this]
    {
        Flush();
        m_pipeline->ClearLayouts();
    };
}

void TextEngine::ReleaseFaces()
{
    for (FontFamily& family : m_families)
        for (FT_FaceRec_*& face : family.faces)
            face = nullptr; // FT_Done_FreeType frees every face
    m_families.clear();
}

void TextEngine::Free()
{
    m_batch.reset();
    m_pipeline.reset();
    m_glyphCache.reset();
    m_styles.clear();
    m_shaper.reset();
    if (m_library)
        FT_Done_FreeType(m_library);
    m_library = nullptr;
    ReleaseFaces();
    m_shader = nullptr;
}

int32_t TextEngine::AddFontStyle(const std::string& name, int32_t height, int32_t stroke,
                                 int32_t shadow)
{
    if (height <= 0)
        VE_LOG_WARNING("TextEngine: font style %s has height %d; its text draws nothing",
                       name.c_str(), height);
    FontStyle style;
    style.name = name;
    style.id = int32_t(m_styles.size());
    style.height = height;
    style.stroke = stroke;
    style.shadow = shadow;
    m_styles.push_back(style);
    return style.id;
}

int32_t TextEngine::GetFontStyle(const std::string& name) const
{
    for (const FontStyle& style : m_styles)
        if (style.name == name)
            return style.id;
    return 0;
}

void TextEngine::SetDPI(int32_t x, int32_t y)
{
    m_dpi = {x, y};
    if (m_glyphCache)
        m_glyphCache->SetDPI(x, y);
    if (m_pipeline)
        m_pipeline->SetDPISalt(DpiSalt(x));
}

glm::ivec2 TextEngine::GetViewportSize() const
{
    return m_batch ? m_batch->GetViewportSize() : glm::ivec2(0);
}

void TextEngine::SetViewportSize(const glm::ivec2& size)
{
    if (m_batch)
        m_batch->SetViewportSize(size);
}

void TextEngine::DrawText(const std::string& text, const glm::ivec4& color, int32_t style,
                          const glm::vec2& position, int32_t alignment, bool localCodePage)
{
    if (!m_pipeline)
        return;
    const auto layout = m_pipeline->Layout(text, color, style, localCodePage);
    if (!layout)
    {
        VE_LOG_ERROR("TextEngine::DrawText: %s in \"%s\"; nothing drawn", layout.Reason().c_str(),
                     text.c_str());
        return;
    }
    const glm::ivec2 pen(int32_t(position.x * float(m_dpi.x) / 72.0f),
                         int32_t(position.y * float(m_dpi.y) / 72.0f));
    m_batch->Add(**layout, pen, alignment);
}

void TextEngine::Flush()
{
    if (!m_batch || !m_glyphCache || m_batch->GetQuadCount() == 0)
        return;
    if (!m_shader)
    {
        m_batch->Draw(nullptr); // nothing to draw with: the quads go
        return;
    }
    m_shader->Use();
    m_glyphCache->GetAtlas()->Bind(0);
    m_batch->Draw(m_shader);
    m_glyphCache->GetAtlas()->Unbind();
}

glm::ivec2 TextEngine::MeasureText(const std::string& text, const glm::ivec4& color, int32_t style,
                                   float* ascenderMinusDescender)
{
    static const std::vector<GlyphInfo> nothing;
    if (!m_pipeline)
        return MeasureGlyphs(nothing, ascenderMinusDescender);
    const auto layout = m_pipeline->Layout(text, color, style, true);
    if (!layout)
    {
        VE_LOG_ERROR("TextEngine::MeasureText: %s in \"%s\"", layout.Reason().c_str(),
                     text.c_str());
        return MeasureGlyphs(nothing, ascenderMinusDescender);
    }
    return MeasureGlyphs(**layout, ascenderMinusDescender);
}

glm::ivec2 TextEngine::MeasureText(const std::string& text, int32_t style)
{
    return MeasureText(text, glm::ivec4(255), style, nullptr);
}

namespace
{
// The byte length of the last character of a text: the whole UTF-8 sequence when the text
// ends in one, so that shortening a word never cuts a character in half.
size_t LastCharacterLength(const std::string& text)
{
    size_t n = 1;
    while (n < text.size() && n < 4 && (uint8_t(text[text.size() - n]) & 0xC0) == 0x80)
        ++n;
    const uint8_t lead = uint8_t(text[text.size() - n]);
    const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return expected == n ? n : 1;
}

// What the expression "<[^->]*>*" matches, removed: a "<", everything up to a "-" or ">",
// and the ">"s that follow. Measuring without markup tells how wide a line shows.
std::string StripMarkup(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        if (text[i] != '<')
        {
            out.push_back(text[i++]);
            continue;
        }
        ++i;
        while (i < text.size() && text[i] != '-' && text[i] != '>')
            ++i;
        while (i < text.size() && text[i] == '>')
            ++i;
    }
    return out;
}

std::string TrimRight(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r' || text.back() == '\v' || text.back() == '\f'))
        text.pop_back();
    return text;
}
} // namespace

std::string TextEngine::GetWordWrappedString(const std::string& text, int32_t maxWidth,
                                             int32_t style)
{
    std::vector<std::string> words;
    {
        std::string word;
        for (const char c : text)
        {
            if (c == ' ' || c == '\n')
            {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            }
            else
                word.push_back(c);
        }
        if (!word.empty())
            words.push_back(word);
    }
    if (words.empty())
        return "";

    const auto stripped = [](const std::string& s) { return StripMarkup(s); };
    const auto measure = [&](const std::string& s)
    { return MeasureText(stripped(s), glm::ivec4(0), style).x; };

    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < words.size();)
    {
        std::string& word = words[i];
        const std::string candidate = line + word;
        const int32_t width = measure(candidate);
        if (line.find('\r') != std::string::npos)
        {
            lines.push_back(line);
            lines.push_back("\n");
            line.clear();
            continue;
        }
        if (maxWidth < width && !line.empty())
        {
            lines.push_back(TrimRight(line));
            line.clear();
            continue;
        }
        if (maxWidth < width)
        {
            std::string piece = candidate;
            while (!piece.empty() && measure(piece + "-") > maxWidth)
                piece.resize(piece.size() - LastCharacterLength(piece));
            if (piece.empty())
            {
                VE_LOG_ERROR("TextEngine::GetWordWrappedString failed: maxWidth must accomodate "
                             "at least 2 characters.");
                return "";
            }
            lines.push_back(piece + "-");
            word = word.substr(piece.size());
            if (word.empty())
                ++i;
            continue;
        }
        line = candidate + " ";
        ++i;
    }
    if (!line.empty())
        lines.push_back(line);

    std::string result;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            result += "<n>";
        result += lines[i];
    }
    return result;
}
