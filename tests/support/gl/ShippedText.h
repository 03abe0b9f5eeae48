#pragma once
// Header-only: the text engine as the application sets it up, for the tests that lay out or
// draw text (they link the text engine and the shader modules).
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/FontStyleFile.h"
#include "qeframework/qetextengine/TextEngine.h"

namespace VeTest
{
// Empties the text engine, then gives it the shipped fonts and styles and the text program.
inline void LoadShippedText()
{
    TextEngine& text = TextEngine::Instance();
    text.Free();
    LoadFontStyleFile(text);
    text.SetShader(ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
}
} // namespace VeTest
