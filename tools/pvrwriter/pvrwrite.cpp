// pvrwrite [--format bc1|bc3|rgba8] [--srgb] [--mipmaps] <out.pvr> <image> [<image> x 5]
//
// Converts one image (a 2-D texture) or six (a cube map: +X, -X, +Y, -Y, +Z, -Z) in any
// format stb_image reads (PNG, JPEG, BMP, TGA) into a PVR version 3 texture for the
// resource archive.
#include "PvrWriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: pvrwrite [--format bc1|bc3|rgba8] [--srgb] [--mipmaps] "
                         "<out.pvr> <image> [<image> x 5]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    PvrWriter::Options options;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--format" && i + 1 < argc)
        {
            Ve::Result<PvrWriter::Format> format = PvrWriter::ParseFormat(argv[++i]);
            if (!format)
            {
                std::fprintf(stderr, "pvrwrite: %s\n", format.Reason().c_str());
                return 2;
            }
            options.format = *format;
        }
        else if (arg == "--srgb")
            options.sRGB = true;
        else if (arg == "--mipmaps")
            options.mipmaps = true;
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            paths.push_back(arg);
    }
    if (paths.size() != 2 && paths.size() != 7)
        return Usage();

    std::vector<PvrWriter::Image> faces;
    for (size_t i = 1; i < paths.size(); ++i)
    {
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* pixels = stbi_load(paths[i].c_str(), &width, &height, &channels, 4);
        if (!pixels)
        {
            std::fprintf(stderr, "pvrwrite: cannot read %s: %s\n", paths[i].c_str(),
                         stbi_failure_reason());
            return 1;
        }
        PvrWriter::Image face;
        face.width = uint32_t(width);
        face.height = uint32_t(height);
        face.rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        stbi_image_free(pixels);
        faces.push_back(std::move(face));
    }
    Ve::Result<std::vector<uint8_t>> bytes = PvrWriter::Encode(faces, options);
    if (!bytes)
    {
        std::fprintf(stderr, "pvrwrite: %s\n", bytes.Reason().c_str());
        return 1;
    }
    if (Ve::Status written = PvrWriter::WriteFile(paths[0], *bytes); !written)
    {
        std::fprintf(stderr, "pvrwrite: %s\n", written.Reason().c_str());
        return 1;
    }
    return 0;
}
