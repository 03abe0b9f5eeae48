#pragma once
#include <string>

namespace TIFFDetail
{
// What the ImageJ description of a TIFF file ("ImageJ=1.53t\nimages=12\nchannels=2\n...")
// says about its stack. Counts that are absent or not positive are 0.
struct ImageJDescription
{
    bool present = false;
    int images = 0;
    int channels = 0;
    int slices = 0;
    int frames = 0;
    // As written, with ImageJ's \uXXXX escapes turned into UTF-8.
    std::string unit;
    // The z step in `unit`; 0 when not written (ImageJ then means 1).
    double spacing = 0.0;
};

// An empty description (present false) for text that is not ImageJ's.
ImageJDescription ParseImageJDescription(const std::string& text);

// A length unit in the form the engine stores ("nm", "\xCE\xBCm" (UTF-8 micro), "mm",
// "cm", "m") and the factor that turns lengths in `unit` into it: ImageJ's many
// spellings of micrometres become one, inches become millimetres, "pixel" and ""
// (no calibration) give "" and 1. Other units are kept as written.
struct LengthUnit
{
    std::string name;
    double factor = 1.0;
};
LengthUnit NormalizeLengthUnit(const std::string& unit);
} // namespace TIFFDetail
