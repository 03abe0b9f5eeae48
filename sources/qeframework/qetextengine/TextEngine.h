#pragma once
#include "common/VeApi.h"
#include "qeframework/qetextengine/FontStyle.h"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
class GlyphCache;
class GlyphBatch;
class TextPipeline;
class TextShaper;

namespace Qe
{
class Shader;
}

// The four faces of one typeface, by variant: 0 regular, 1 bold, 2 italic, 3 bold italic.
// A face is null where its file was not given or could not be opened.
struct FontFamily
{
    std::array<FT_FaceRec_*, 4> faces{nullptr, nullptr, nullptr, nullptr};
};

// The process-wide text service: fonts and named styles, a glyph atlas filled with
// FreeType on first use, and the text pipeline that lays strings out (markup "<b>", "<i>",
// "<c#RRGGBBAA>", "<n>"), measures and wraps them and draws everything queued in a frame
// with one draw call. Positions are points from the top-left of the viewport, y down; at
// 72 DPI a point is a pixel. GL thread only.
//
//   TextEngine& text = TextEngine::Instance();
//   text.SetDPI(72, 72);
//   text.SetViewportSize({width, height});
//   text.DrawText("<b>Total</b> 12", {255, 255, 255, 255}, text.GetFontStyle("Regular"),
//                 {10, 20});
//   text.Flush();
class VE_API TextEngine
{
public:
    // Alignment flags of DrawText (combined with |).
    enum Alignment : int32_t
    {
        TOP = 1,
        BOTTOM = 2,
        VCENTER = 4,
        LEFT = 8,
        RIGHT = 16,
        HCENTER = 32,
    };

    static TextEngine& Instance();

    TextEngine();
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    // Loads the typefaces (appended after those of an earlier call, so their positions stay
    // valid) and makes the glyph cache, the pipeline and the batch anew.
    void Init(const std::vector<TypefaceDescription>& typefaces);
    // Releases fonts, styles, glyphs and layouts; the engine is as before Init.
    void Free();
    bool IsInitialized() const;

    // Appends a style and returns its id (its position).
    int32_t AddFontStyle(const std::string& name, int32_t height, int32_t stroke, int32_t shadow);
    // The id of the first style of exactly that name; 0 when there is none.
    int32_t GetFontStyle(const std::string& name) const;
    const std::vector<FontStyle>& GetFontStyles() const { return m_styles; }

    void SetDPI(int32_t x, int32_t y);
    glm::ivec2 GetDPI() const { return m_dpi; }
    void SetShader(Qe::Shader* shader) { m_shader = shader; }
    Qe::Shader* GetShader() const { return m_shader; }

    // Lays the text out and queues its glyphs at the position (points). With
    // localCodePage the text is in the process's multibyte encoding, else UTF-8. Text that
    // does not decode is reported and queues nothing.
    void DrawText(const std::string& text, const glm::ivec4& color, int32_t style,
                  const glm::vec2& position, int32_t alignment = 0, bool localCodePage = false);
    // Draws everything queued with the text program and the atlas on unit 0.
    void Flush();
    // (width, height) in pixels: widest line + 4, made odd; sum of the line heights plus the
    // largest ascender - descender, which also goes to *ascenderMinusDescender. The text is
    // in the local multibyte encoding.
    glm::ivec2 MeasureText(const std::string& text, const glm::ivec4& color, int32_t style,
                           float* ascenderMinusDescender = nullptr);
    glm::ivec2 MeasureText(const std::string& text, int32_t style);
    // The text with "<n>" inserted so that every line fits maxWidth pixels; "" when not even
    // one character and a hyphen fit (reported).
    std::string GetWordWrappedString(const std::string& text, int32_t maxWidth, int32_t style);
    void SetViewportSize(const glm::ivec2& size);
    // The size last set; (0, 0) before Init.
    glm::ivec2 GetViewportSize() const;

    // The engine's parts, for the label factory, benchmarks and tests.
    GlyphCache* GetGlyphCache() const { return m_glyphCache.get(); }
    TextPipeline* GetPipeline() const { return m_pipeline.get(); }
    GlyphBatch* GetBatch() const { return m_batch.get(); }
    const std::vector<FontFamily>& GetFamilies() const { return m_families; }
    int32_t GetPrimaryFamily() const { return m_primaryFamily; }

private:
    void ReleaseFaces();

    std::vector<FontFamily> m_families;
    int32_t m_primaryFamily = 0;
    FT_LibraryRec_* m_library = nullptr;
    std::unique_ptr<TextShaper> m_shaper;
    std::vector<FontStyle> m_styles;
    std::unique_ptr<GlyphCache> m_glyphCache;
    std::unique_ptr<TextPipeline> m_pipeline;
    std::unique_ptr<GlyphBatch> m_batch;
    glm::ivec2 m_dpi{72, 72};
    Qe::Shader* m_shader = nullptr;
};
