#pragma once
#include "common/VeApi.h"

#include <string>

class TextEngine;

// Reads the font description (by default "fonts/fonts.xml" among the resources) into the
// text engine: the typefaces of "typefaces" (each "typeface" with up to four children
// "styleNone", "styleBold", "styleItalic", "styleBoldItalic" whose "value" names a file of
// the folder "fonts/") in one Init, then every "style" of "styles" (children "height",
// "stroke", "shadow" with integer "value", 0 when missing). A second load appends after
// the first. A missing file or one without "typefaces" is reported and changes nothing.
VE_API void LoadFontStyleFile(TextEngine& engine, const std::string& path = "fonts/fonts.xml");
