#pragma once
#include <string>

// Stand-in: the catalogue of render schemes read from the scheme file.
class RenderSchemes
{
public:
    // Reads the scheme file from the resources into the catalogue.
    static void OpenSchemeFile(const std::string& /*path*/) {}
    // Releases the catalogue.
    static void Free() {}
};
