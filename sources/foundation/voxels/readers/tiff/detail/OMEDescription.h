#pragma once
#include <string>

namespace TIFFDetail
{
// The voxel size an OME-XML image description gives its first image: the Pixels
// element's PhysicalSizeX/Y/Z, each in its own unit (the schema's default is the
// micrometre). A size that is absent, not a number or not positive is 0.
struct OMEPhysicalSize
{
    bool present = false;
    double size[3] = {0.0, 0.0, 0.0};
    std::string unit[3];
};

// present false for text that is not OME-XML or whose image has no Pixels element.
OMEPhysicalSize ParseOMEPhysicalSize(const std::string& text);
} // namespace TIFFDetail
