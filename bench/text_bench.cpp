// Text on the software renderer: 2,000 labels of 20 characters laid out and drawn per frame
// into a 1280 x 720 target (ms per frame, and the share of the frame spent laying out and
// queueing on the CPU), for texts that stay and for texts that change every frame; and the
// first-use cost of a glyph (rasterised by FreeType and packed into the atlas) against a
// glyph already cached.
#include "BenchGLContext.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/FontStyleFile.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <utf8.h>
#include <vector>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kLabels = 2000;

// The engine's fonts and text program, a target bound; false when there is no context.
bool StartText(Qe::FBO& target)
{
    static bool context = MakeContext();
    if (!context)
        return false;
    static const bool resources = []
    {
        Qe::FileSystem::AddResourcesSearchPath(std::string(VE_PROJECT_DIR) + "/data");
        Qe::FileSystem::AddResourcesSearchPath(std::string(VE_GENERATED_DATA_DIR));
        ShaderCache::Instance().SetPath("shaders/");
        return true;
    }();
    (void)resources;
    TextEngine& text = TextEngine::Instance();
    text.Free();
    LoadFontStyleFile(text);
    text.SetShader(ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
    text.SetDPI(72, 72);
    text.SetViewportSize({kWidth, kHeight});
    target.Init(kWidth, kHeight, false, false, true, false);
    target.Bind();
    auto& gl = OpenGL::Get();
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

// 20 characters: a number that makes each label its own, and letters.
std::string LabelText(int index, int frame)
{
    char text[32];
    std::snprintf(text, sizeof text, "Cell %05d f%03d xyzw", index, frame % 1000);
    return text;
}

void LabelFrames(benchmark::State& state, bool changing)
{
    Qe::FBO target;
    if (!StartText(target))
    {
        state.SkipWithError("no OpenGL 4.5 compatibility context (EGL surfaceless)");
        return;
    }
    TextEngine& text = TextEngine::Instance();
    const int32_t style = text.GetFontStyle("Small");
    auto& gl = OpenGL::Get();
    int frame = 0;
    double layoutSeconds = 0.0;
    double frameSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        gl.Clear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < kLabels; ++i)
            text.DrawText(LabelText(i, changing ? frame : 0), glm::ivec4(255), style,
                          glm::vec2(float(i % 10) * 128.0f, 12.0f + float(i / 10) * 3.6f));
        const auto queued = std::chrono::steady_clock::now();
        text.Flush();
        gl.Finish();
        const auto end = std::chrono::steady_clock::now();
        layoutSeconds += std::chrono::duration<double>(queued - start).count();
        frameSeconds += std::chrono::duration<double>(end - start).count();
        ++frame;
    }
    state.counters["ms_per_frame"] = benchmark::Counter(frameSeconds * 1000.0 / frame);
    state.counters["layout_ms"] = benchmark::Counter(layoutSeconds * 1000.0 / frame);
    state.counters["layout_share"] = benchmark::Counter(layoutSeconds / frameSeconds);
    TextEngine::Instance().Free();
}

void BM_Labels2000PerFrame(benchmark::State& state)
{
    LabelFrames(state, false);
}
BENCHMARK(BM_Labels2000PerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Labels2000ChangingEveryFrame(benchmark::State& state)
{
    LabelFrames(state, true);
}
BENCHMARK(BM_Labels2000ChangingEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Characters of the primary typeface in order (Latin, Greek, Cyrillic and more), as UTF-8.
std::vector<std::string> Characters()
{
    std::vector<std::string> characters;
    for (char32_t c = 0x21; c < 0x0530; ++c)
    {
        if (c >= 0x7F && c < 0xA1)
            continue;
        std::string utf8;
        utf8::append(c, std::back_inserter(utf8));
        characters.push_back(utf8);
    }
    return characters;
}

// Every iteration draws one glyph the atlas does not hold yet: a new character, or the next
// size once the characters are used up (sizes 10 to 39 points).
void BM_GlyphFirstUse(benchmark::State& state)
{
    Qe::FBO target;
    if (!StartText(target))
    {
        state.SkipWithError("no OpenGL 4.5 compatibility context (EGL surfaceless)");
        return;
    }
    TextEngine& text = TextEngine::Instance();
    std::vector<int32_t> styles;
    for (int height = 10; height < 40; ++height)
        styles.push_back(text.AddFontStyle("Size" + std::to_string(height), height, 0, 0));
    const auto characters = Characters();
    size_t next = 0;
    for (auto _ : state)
    {
        const size_t character = next % characters.size();
        const int32_t style = styles[(next / characters.size()) % styles.size()];
        text.DrawText(characters[character], glm::ivec4(255), style, glm::vec2(10, 40));
        ++next;
    }
    text.Flush();
    state.counters["glyphs"] = benchmark::Counter(double(next));
    text.Free();
}
BENCHMARK(BM_GlyphFirstUse)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GlyphCached(benchmark::State& state)
{
    Qe::FBO target;
    if (!StartText(target))
    {
        state.SkipWithError("no OpenGL 4.5 compatibility context (EGL surfaceless)");
        return;
    }
    TextEngine& text = TextEngine::Instance();
    const int32_t style = text.GetFontStyle("Regular");
    const auto characters = Characters();
    for (const auto& c : characters)
        text.DrawText(c, glm::ivec4(255), style, glm::vec2(10, 40));
    text.Flush();
    size_t next = 0;
    for (auto _ : state)
    {
        text.DrawText(characters[next % characters.size()], glm::ivec4(255), style,
                      glm::vec2(10, 40));
        ++next;
    }
    text.Flush();
    text.Free();
}
BENCHMARK(BM_GlyphCached)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
