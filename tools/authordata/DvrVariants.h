#pragma once
#include "common/Result.h"

#include <filesystem>

// Writes the fragment-shader variants of the scheme file: for every render and every
// option combination its rules accept, "shaders/DVR/<fshader><suffix>.fs" under out, made
// from the render's template "<templates>/<fshader>.fs" with each part of the suffix
// defined. The engine opens exactly these files (same scheme reader, same enumeration).
namespace DvrVariants
{
Ve::Result<int> Write(const std::filesystem::path& schemeFile,
                      const std::filesystem::path& templates, const std::filesystem::path& out);
}
