#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/surfacemesh/detail/MeshImport.h"

#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/readers/jpeg/JPEGReader.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "logging/Print.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>

namespace
{
constexpr uint64_t kLargestMaterialTexture = uint64_t(512) << 20;

int ChannelsOf(Raster::DataType type)
{
    switch (type)
    {
    case Raster::R8:
        return 1;
    case Raster::RG8:
        return 2;
    case Raster::RGB8:
        return 3;
    case Raster::RGBA8:
        return 4;
    default:
        return 0;
    }
}

// The drawable type of an image: grey and grey with alpha are widened to colour.
Raster::DataType DrawableType(Raster::DataType type)
{
    if (type == Raster::R8 || type == Raster::RG8)
        return Raster::RGB8;
    if (type == Raster::R16 || type == Raster::RG16)
        return Raster::RGB16;
    return type;
}

// An 8-bit image as another 8-bit type: grey repeated into colour, alpha opaque or dropped.
Raster AsImageType(const Raster& image, Raster::DataType type)
{
    if (image.GetDataType() == type)
        return image;
    const int from = ChannelsOf(image.GetDataType());
    const int to = ChannelsOf(type);
    if (from == 0 || to == 0)
        return {};
    const glm::ivec3 size = image.GetSize();
    Raster out = Raster::ConstructEmpty(type, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
        {
            const uint8_t* in = image.GetScanLinePtr(y, z, true);
            uint8_t* row = out.GetScanLinePtr(y, z, true);
            for (int x = 0; x < size.x; ++x, in += from, row += to)
            {
                const bool grey = from < 3;
                row[0] = in[0];
                if (to >= 3)
                {
                    row[1] = grey ? in[0] : in[1];
                    row[2] = grey ? in[0] : in[2];
                }
                if (to == 2 || to == 4)
                    row[to - 1] = from == 2 || from == 4 ? in[from - 1] : 255;
            }
        }
    return out;
}

std::string Extension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    while (!ext.empty() && (ext.back() == ' ' || ext.back() == '\t'))
        ext.pop_back();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}
} // namespace

Ve::Status SurfaceMesh::LoadTextureImages(const std::vector<std::string>& paths,
                                          ProjectIO::DBAccessor& db)
{
    std::vector<Raster> images(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        if (paths[i].empty())
            continue;
        const std::string ext = Extension(paths[i]);
        const std::string name = std::filesystem::path(paths[i]).filename().string();
        std::unique_ptr<IReader> reader;
        if (ext == ".png")
        {
            auto png = std::make_unique<PNGReader>();
            png->OpenFiles({paths[i]});
            reader = std::move(png);
        }
        else if (ext == ".jpg" || ext == ".jpeg")
        {
            auto jpeg = std::make_unique<JPEGReader>();
            jpeg->OpenFiles({paths[i]});
            reader = std::move(jpeg);
        }
        else
        {
            // The mesh is stored by now: it stays, its layer empty, and the import succeeds.
            Print(LogLevel::Warning,
                  "%s: the material image %s is neither PNG nor JPEG and is left out",
                  m_name.c_str(), name.c_str());
            continue;
        }
        // A file the reader cannot decode (it says why) leaves its layer empty.
        if (reader->GetFrameCount() == 0)
            continue;
        const glm::ivec3 size = reader->GetSize();
        // Decoding an image no texture can hold would take gigabytes for nothing.
        if (!MeshImport::FitsTexture(uint64_t(size.x), uint64_t(size.y)))
        {
            Print(LogLevel::Warning,
                  "%s: the material image %s of %d x %d pixels is more than a texture holds "
                  "and is left out",
                  m_name.c_str(), name.c_str(), size.x, size.y);
            continue;
        }
        Print(LogLevel::Info, "Image file %s decoded", name.c_str());
        images[i] = reader->ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0);
    }
    return SaveMaterialImages(images, db);
}

Ve::Status SurfaceMesh::SaveMaterialImages(const std::vector<Raster>& images,
                                           ProjectIO::DBAccessor& db)
{
    int reference = -1;
    glm::ivec2 largest(1, 1);
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].Valid())
        {
            if (reference < 0)
                reference = int(i);
            largest = glm::max(largest, glm::ivec2(images[i].GetSize()));
        }
    if (reference < 0)
    {
        Print(LogLevel::Info, "Image files not found, aborting");
        return Ve::Status::Ok();
    }
    const Raster::DataType type = DrawableType(images[size_t(reference)].GetDataType());
    if (images.size() == 1)
    {
        const Raster image = AsImageType(images[0], type);
        if (!image.Valid())
            return MeshImport::Failed(m_name, "the material image cannot be drawn");
        SaveMaterialsToDB(image, db);
        return Ve::Status::Ok();
    }
    const glm::ivec3 layers((largest.x + 3) / 4 * 4, largest.y, int(images.size()));
    // Every layer takes the largest width and the largest height: a few small images of one
    // long row or column each would make a texture of gigabytes. The mesh is kept without
    // it, as without images that cannot be read.
    if (Raster::GetBytesPerVoxel(type) * uint64_t(layers.x) * uint64_t(layers.y) *
            uint64_t(layers.z) >
        kLargestMaterialTexture)
    {
        Print(LogLevel::Warning,
              "%s: the material images are left out: as layers of %d x %d pixels they make a "
              "texture of more than %d MiB",
              m_name.c_str(), layers.x, layers.y, int(kLargestMaterialTexture >> 20));
        return Ve::Status::Ok();
    }
    Raster combined = Raster::ConstructEmpty(type, layers);
    if (!combined.Valid())
        return MeshImport::Failed(m_name, "the material images do not fit in memory");
    for (size_t i = 0; i < images.size(); ++i)
    {
        if (!images[i].Valid())
            continue;
        const Raster image = AsImageType(images[i], type);
        if (!image.Valid())
        {
            Print(LogLevel::Warning, "%s: material image %d differs in type from the first",
                  m_name.c_str(), int(i));
            continue;
        }
        combined.PlaceResized(image, glm::ivec3(0, 0, int(i)), glm::ivec3(layers.x, layers.y, 1));
    }
    Print(LogLevel::Info, "material texture images combined");
    SaveMaterialsToDB(combined, db);
    return Ve::Status::Ok();
}
