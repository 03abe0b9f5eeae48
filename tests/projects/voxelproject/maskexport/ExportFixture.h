#pragma once
// A small converted project with a mask file beside it, the values both hold, and the
// TIFF pages an export writes, read back with libtiff.
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/Project.h"
#include "projectfileio/ProjectIO.h"
#include "support/TempDir.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <string>
#include <tiffio.h>
#include <vector>

namespace MaskExportTest
{
// Block size and height 1: a volume of 16 x 16 x 8 voxels, eight leaves.
const glm::ivec3 kBlock(8, 8, 4);
const glm::ivec3 kVolume(16, 16, 8);

inline uint16_t Voxel(int x, int y, int z, int f, int c)
{
    return uint16_t(x + 16 * y + 256 * z + 2048 * f + 97 * c);
}

// Zero on a third of the voxels, labels up to 12 elsewhere.
inline uint16_t Label(int x, int y, int z, int f)
{
    return uint16_t((x * 7 + y * 3 + z * 5 + f * 2) % 13);
}

// The root of the mask: level-0 voxels with labels of their own.
inline uint16_t RootLabel(int x, int y, int z)
{
    return uint16_t(200 + x + 8 * y + 64 * z);
}

inline glm::ivec3 LeafOffset(int path)
{
    const int p = path - 1;
    return glm::ivec3((p & 1) * kBlock.x, ((p >> 1) & 1) * kBlock.y, ((p >> 2) & 1) * kBlock.z);
}

inline Raster Fill(Raster::DataType type, int channels,
                   const std::function<uint16_t(const glm::ivec3&, int)>& value)
{
    Raster r = Raster::ConstructEmpty(type, kBlock);
    for (int z = 0; z < kBlock.z; ++z)
        for (int y = 0; y < kBlock.y; ++y)
        {
            auto* row = reinterpret_cast<uint16_t*>(r.GetScanLinePtr(y, z, true));
            for (int x = 0; x < kBlock.x; ++x)
                for (int c = 0; c < channels; ++c)
                    row[x * channels + c] = value(glm::ivec3(x, y, z), c);
        }
    return r;
}

struct Project
{
    VeTest::TempDir dir;
    std::filesystem::path container;
    std::filesystem::path mask;
    ProjectIO::Project project;
    int frames;
    int channels;

    Project(int frameCount, int channelCount, const std::string& name = "cells",
            glm::ivec3 unpadded = glm::ivec3(13, 14, 7), bool withMask = true)
        : frames(frameCount), channels(channelCount)
    {
        const Raster::DataType type = channels == 1 ? Raster::R16 : Raster::RG16;
        {
            ProjectIO::Project p = ProjectIO::CreateProject(dir / "p", name, false);
            p.Init(ProjectIO::UINT16, ProjectIO::Channels(channels), kBlock, frames, 1);
            p.SetUnpaddedImageDimensions(unpadded);
            for (int f = 0; f < frames; ++f)
                for (int path = 8; path >= 0; --path)
                {
                    const glm::ivec3 at = path == 0 ? glm::ivec3(0) : LeafOffset(path);
                    const int step = path == 0 ? 2 : 1;
                    p.AddBlock(Fill(type, channels,
                                    [&](const glm::ivec3& v, int c)
                                    {
                                        const glm::ivec3 q = at + v * step;
                                        return Voxel(q.x, q.y, q.z, f, c);
                                    }),
                               f, path, {}, false);
                }
            p.Wait();
            p.FinilizeConversion();
            container = p.GetPathToVegFile();
        }
        if (withMask)
        {
            ProjectIO::Project m = ProjectIO::CreateProject(dir / "p" / name, name, true);
            m.Init(ProjectIO::UINT16, ProjectIO::SingleChannel, kBlock, frames, 1);
            for (int f = 0; f < frames; ++f)
                for (int path = 8; path >= 0; --path)
                {
                    const glm::ivec3 at = path == 0 ? glm::ivec3(0) : LeafOffset(path);
                    m.AddBlock(Fill(Raster::R16, 1,
                                    [&](const glm::ivec3& v, int)
                                    {
                                        const glm::ivec3 q = at + v;
                                        return path == 0 ? RootLabel(v.x, v.y, v.z)
                                                         : Label(q.x, q.y, q.z, f);
                                    }),
                               f, path, {}, false);
                }
            m.FinilizeConversion();
            mask = m.GetPathToVegFile();
        }
        project = ProjectIO::OpenProject(container);
    }

    // Entry `block` of frame 0 of the mask file's index with bit 0 set: the reader walks
    // up from it to the root.
    void MarkEntry(int block)
    {
        std::fstream file(mask, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(-12, std::ios::end);
        uint64_t index = 0;
        file.read(reinterpret_cast<char*>(&index), 8);
        uint64_t entry = 0;
        file.seekg(std::streamoff(index + 12 + 8 * uint64_t(block)));
        file.read(reinterpret_cast<char*>(&entry), 8);
        entry |= 1;
        file.seekp(std::streamoff(index + 12 + 8 * uint64_t(block)));
        file.write(reinterpret_cast<const char*>(&entry), 8);
    }
};

// The pages of a TIFF file: size, samples per pixel, bits and format, and the values.
struct Pages
{
    std::vector<glm::ivec2> sizes;
    int samples = 0;
    int bits = 0;
    int format = 0;
    std::vector<std::vector<uint16_t>> values;
};

inline Pages ReadTiff(const std::filesystem::path& path)
{
    Pages pages;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return pages;
    do
    {
        uint32_t w = 0, h = 0;
        uint16_t spp = 1, bps = 0, fmt = 1;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &fmt);
        pages.sizes.emplace_back(int(w), int(h));
        pages.samples = spp;
        pages.bits = bps;
        pages.format = fmt;
        std::vector<uint16_t> values(size_t(w) * h * spp);
        std::vector<uint8_t> line(TIFFScanlineSize(tiff));
        for (uint32_t y = 0; y < h; ++y)
        {
            TIFFReadScanline(tiff, line.data(), y);
            std::memcpy(values.data() + size_t(y) * w * spp, line.data(),
                        std::min(line.size(), size_t(w) * spp * 2));
        }
        pages.values.push_back(std::move(values));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

inline std::vector<std::string> FileNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace MaskExportTest
