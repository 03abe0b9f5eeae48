#include "PvrWriter.h"

#include "platform/DurableFile.h"
#include "qeframework/qetexture/PvrFormat.h"

#include <squish.h>
#include <system_error>

namespace PvrWriter
{
namespace
{
int SquishFlags(Format format)
{
    return (format == Format::BC1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourClusterFit;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
} // namespace

Image HalfSize(const Image& image)
{
    Image half;
    half.width = image.width > 1 ? image.width / 2 : 1;
    half.height = image.height > 1 ? image.height / 2 : 1;
    half.rgba.resize(size_t(half.width) * half.height * 4);
    for (uint32_t y = 0; y < half.height; ++y)
    {
        for (uint32_t x = 0; x < half.width; ++x)
        {
            for (int c = 0; c < 4; ++c)
            {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < 2; ++dy)
                {
                    for (uint32_t dx = 0; dx < 2; ++dx)
                    {
                        const uint32_t sx = std::min(2 * x + dx, image.width - 1);
                        const uint32_t sy = std::min(2 * y + dy, image.height - 1);
                        sum += image.rgba[(size_t(sy) * image.width + sx) * 4 + c];
                    }
                }
                half.rgba[(size_t(y) * half.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return half;
}

std::vector<uint8_t> CompressBlocks(const Image& image, Format format)
{
    if (format == Format::RGBA8)
        return image.rgba;
    const int flags = SquishFlags(format);
    std::vector<uint8_t> blocks(
        size_t(squish::GetStorageRequirements(int(image.width), int(image.height), flags)));
    squish::CompressImage(image.rgba.data(), int(image.width), int(image.height), blocks.data(),
                          flags);
    return blocks;
}

Image DecompressBlocks(const uint8_t* blocks, uint32_t width, uint32_t height, Format format)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    if (format == Format::RGBA8)
        std::copy(blocks, blocks + image.rgba.size(), image.rgba.begin());
    else
        squish::DecompressImage(image.rgba.data(), int(width), int(height), blocks,
                                SquishFlags(format));
    return image;
}

Ve::Result<std::vector<uint8_t>> Encode(const std::vector<Image>& faces, const Options& options)
{
    using R = Ve::Result<std::vector<uint8_t>>;
    if (faces.size() != 1 && faces.size() != 6)
        return R::Error("a texture has 1 face or 6, not " + std::to_string(faces.size()));
    const uint32_t width = faces[0].width;
    const uint32_t height = faces[0].height;
    if (width == 0 || height == 0 || width > Qe::Pvr::kMaxSide || height > Qe::Pvr::kMaxSide)
        return R::Error("image size out of range");
    for (const Image& face : faces)
    {
        if (face.width != width || face.height != height ||
            face.rgba.size() != size_t(width) * height * 4)
            return R::Error("faces differ in size or hold the wrong number of bytes");
    }
    if (faces.size() == 6 && width != height)
        return R::Error("cube map faces must be square");

    // Every level of every face first, so that the file can be laid out level by level.
    std::vector<std::vector<Image>> levels(1, faces);
    if (options.mipmaps)
    {
        while (levels.back()[0].width > 1 || levels.back()[0].height > 1)
        {
            std::vector<Image> next;
            for (const Image& face : levels.back())
                next.push_back(HalfSize(face));
            levels.push_back(std::move(next));
        }
    }

    const bool compressed = options.format != Format::RGBA8;
    std::vector<uint8_t> out;
    PutU32(out, Qe::Pvr::kVersion);
    PutU32(out, 0);
    PutU32(out, compressed
                    ? (options.format == Format::BC1 ? Qe::Pvr::kFormatBC1 : Qe::Pvr::kFormatBC3)
                    : Qe::Pvr::kRGBA8Letters);
    PutU32(out, compressed ? 0 : Qe::Pvr::kRGBA8Bits);
    PutU32(out, options.sRGB ? 1 : 0);
    PutU32(out, 0);
    PutU32(out, height);
    PutU32(out, width);
    PutU32(out, 1);
    PutU32(out, 1);
    PutU32(out, uint32_t(faces.size()));
    PutU32(out, options.forcedMipCount >= 0 ? uint32_t(options.forcedMipCount)
                                            : uint32_t(levels.size()));
    PutU32(out, 0);
    for (const std::vector<Image>& level : levels)
    {
        for (const Image& face : level)
        {
            const std::vector<uint8_t> blocks = CompressBlocks(face, options.format);
            out.insert(out.end(), blocks.begin(), blocks.end());
        }
    }
    return out;
}

Ve::Status WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    const Ve::Status written = Platform::ReplaceFileDurably(
        path, path.string() + ".partial",
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written)
        return Ve::Status::Error("cannot write " + path.string() + ": " + written.Reason());
    return Ve::Status::Ok();
}

Ve::Result<Format> ParseFormat(const std::string& name)
{
    if (name == "bc1")
        return Format::BC1;
    if (name == "bc3")
        return Format::BC3;
    if (name == "rgba8")
        return Format::RGBA8;
    return Ve::Result<Format>::Error("unknown format '" + name + "' (bc1, bc3 or rgba8)");
}
} // namespace PvrWriter
