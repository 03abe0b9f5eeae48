#include "foundation/voxels/readers/tiff/detail/TIFFPageDecoder.h"
#include "platform/ReadWriteFully.h"

#include <algorithm>
#include <cstring>

namespace TIFFDetail
{
namespace
{
// Strips up to this size are decoded whole; larger ones a stretch of rows at a time.
constexpr uint64_t kLargestWholeStrip = uint64_t(64) << 20;

enum class Kind
{
    Xor8,    // 8-bit elements, XOR-ed with the mask
    Xor16,   // 16-bit integers or halfs, likewise
    Xor32,   // 32-bit integers or floats, likewise
    Double,  // 64-bit floats narrowed to 32 bits
    Bits,    // fewer than 8 bits, scaled to 8
    Palette, // indices into the colour map
};

struct Conversion
{
    Kind kind = Kind::Xor8;
    // Sign shift of signed integers and inversion of min-is-white ones, in one XOR.
    uint32_t mask = 0;
    int bits = 8;
    bool invert = false; // Bits only
    const uint16_t* colourMap[3] = {nullptr, nullptr, nullptr};
    int colourShift = 8;

    bool Plain() const
    {
        return mask == 0 && (kind == Kind::Xor8 || kind == Kind::Xor16 || kind == Kind::Xor32);
    }
};

Ve::Status MakeConversion(TIFF* tif, const PageFormat& f, Conversion& c)
{
    c.bits = f.bitsPerSample;
    if (f.jpegToRgb)
    {
        c.kind = Kind::Xor8;
        return Ve::Status::Ok();
    }
    if (f.photometric == PHOTOMETRIC_PALETTE)
    {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr ||
            green == nullptr || blue == nullptr)
        {
            return Ve::Status::Error("the palette page has no colour map");
        }
        c.kind = Kind::Palette;
        c.colourMap[0] = red;
        c.colourMap[1] = green;
        c.colourMap[2] = blue;
        // Colour maps hold 16-bit values; some writers put 8-bit ones there.
        const size_t entries = size_t(1) << f.bitsPerSample;
        bool eightBit = true;
        for (size_t i = 0; i < entries && eightBit; ++i)
        {
            eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
        }
        c.colourShift = eightBit ? 0 : 8;
        return Ve::Status::Ok();
    }
    const bool minIsWhite = f.photometric == PHOTOMETRIC_MINISWHITE;
    if (f.sampleFormat == SAMPLEFORMAT_IEEEFP)
    {
        c.kind = f.bitsPerSample == 16 ? Kind::Xor16
                                       : (f.bitsPerSample == 32 ? Kind::Xor32 : Kind::Double);
        return Ve::Status::Ok();
    }
    if (f.bitsPerSample < 8)
    {
        c.kind = Kind::Bits;
        c.invert = minIsWhite;
        return Ve::Status::Ok();
    }
    const uint32_t all =
        f.bitsPerSample == 8 ? 0xFFu : (f.bitsPerSample == 16 ? 0xFFFFu : 0xFFFFFFFFu);
    const uint32_t sign = (all >> 1) + 1;
    c.kind =
        f.bitsPerSample == 8 ? Kind::Xor8 : (f.bitsPerSample == 16 ? Kind::Xor16 : Kind::Xor32);
    c.mask = (f.sampleFormat == SAMPLEFORMAT_INT ? sign : 0u) ^ (minIsWhite ? all : 0u);
    return Ve::Status::Ok();
}

// Sample `index` of a row of packed samples of `bits` bits each, most significant first.
inline uint32_t PackedSample(const uint8_t* row, uint64_t index, int bits)
{
    const uint64_t bit = index * uint64_t(bits);
    const uint8_t* p = row + bit / 8;
    // A sample of up to 8 bits spans at most two bytes; read the second only when needed.
    const int shiftInByte = int(bit % 8);
    uint32_t word = uint32_t(p[0]) << 8;
    if (shiftInByte + bits > 8)
    {
        word |= p[1];
    }
    return (word >> (16 - shiftInByte - bits)) & ((1u << bits) - 1u);
}

// Writes `count` pixels' sample `sample` of a decoded row (of `samples` samples per
// pixel) into element `channel` of the destination voxels.
void ConvertRow(const Conversion& c, const uint8_t* src, int samples, int sample, int component,
                int count, uint8_t* dst, size_t voxelBytes, size_t channelOffset)
{
    uint8_t* out = dst + channelOffset;
    switch (c.kind)
    {
    case Kind::Xor8:
    {
        const uint8_t mask = uint8_t(c.mask);
        for (int i = 0; i < count; ++i)
        {
            out[size_t(i) * voxelBytes] = src[size_t(i) * samples + sample] ^ mask;
        }
        break;
    }
    case Kind::Xor16:
    {
        const uint16_t mask = uint16_t(c.mask);
        for (int i = 0; i < count; ++i)
        {
            uint16_t v;
            std::memcpy(&v, src + (size_t(i) * samples + sample) * 2, 2);
            v ^= mask;
            std::memcpy(out + size_t(i) * voxelBytes, &v, 2);
        }
        break;
    }
    case Kind::Xor32:
    {
        for (int i = 0; i < count; ++i)
        {
            uint32_t v;
            std::memcpy(&v, src + (size_t(i) * samples + sample) * 4, 4);
            v ^= c.mask;
            std::memcpy(out + size_t(i) * voxelBytes, &v, 4);
        }
        break;
    }
    case Kind::Double:
    {
        for (int i = 0; i < count; ++i)
        {
            double v;
            std::memcpy(&v, src + (size_t(i) * samples + sample) * 8, 8);
            const float f = float(v);
            std::memcpy(out + size_t(i) * voxelBytes, &f, 4);
        }
        break;
    }
    case Kind::Bits:
    {
        const uint32_t maximum = (1u << c.bits) - 1u;
        for (int i = 0; i < count; ++i)
        {
            uint32_t v = PackedSample(src, uint64_t(i) * samples + sample, c.bits);
            if (c.invert)
            {
                v = maximum - v;
            }
            out[size_t(i) * voxelBytes] = uint8_t((v * 255u + maximum / 2) / maximum);
        }
        break;
    }
    case Kind::Palette:
    {
        const uint16_t* map = c.colourMap[component];
        for (int i = 0; i < count; ++i)
        {
            uint32_t index;
            if (c.bits == 16)
            {
                uint16_t v;
                std::memcpy(&v, src + size_t(i) * 2, 2);
                index = v;
            }
            else
            {
                index = PackedSample(src, uint64_t(i), c.bits);
            }
            out[size_t(i) * voxelBytes] = uint8_t(map[index] >> c.colourShift);
        }
        break;
    }
    }
}

// What one decoded strip or tile is written with: the picks of one sample plane.
struct PlanePicks
{
    uint16_t plane = 0;            // the sample plane (separate) or 0 (contiguous)
    std::vector<SamplePick> picks; // samples relative to the buffer's pixels
    bool wholePixels = false;      // the buffer's pixels are the voxels, unchanged
};

std::vector<PlanePicks> GroupPicks(const PageFormat& f, bool separate, int bufferSamples,
                                   const std::vector<SamplePick>& picks, const Conversion& c,
                                   size_t voxelBytes, size_t elementBytes)
{
    std::vector<PlanePicks> groups;
    if (!separate)
    {
        PlanePicks g;
        g.picks = picks;
        groups.push_back(g);
    }
    else
    {
        for (const SamplePick& pick : picks)
        {
            auto it =
                std::find_if(groups.begin(), groups.end(),
                             [&](const PlanePicks& g) { return g.plane == uint16_t(pick.sample); });
            if (it == groups.end())
            {
                PlanePicks g;
                g.plane = uint16_t(pick.sample);
                groups.push_back(g);
                it = groups.end() - 1;
            }
            it->picks.push_back({0, pick.channel});
        }
    }
    for (PlanePicks& g : groups)
    {
        bool identity = c.Plain() && f.photometric != PHOTOMETRIC_PALETTE &&
                        int(g.picks.size()) == bufferSamples &&
                        voxelBytes == size_t(bufferSamples) * elementBytes;
        for (size_t i = 0; identity && i < g.picks.size(); ++i)
        {
            identity = g.picks[i].sample == int(i) && g.picks[i].channel == int(i);
        }
        g.wholePixels = identity;
    }
    return groups;
}

void WriteRows(const Conversion& c, const PlanePicks& g, const uint8_t* buffer, uint64_t rowBytes,
               int bufferSamples, bool palette, int rows, int cols, Raster& out, int y0, int x0,
               int z, size_t voxelBytes, size_t elementBytes)
{
    for (int r = 0; r < rows; ++r)
    {
        const uint8_t* src = buffer + uint64_t(r) * rowBytes;
        uint8_t* dst = out.GetScanLinePtr(y0 + r, z, true) + size_t(x0) * voxelBytes;
        if (g.wholePixels)
        {
            std::memcpy(dst, src, size_t(cols) * voxelBytes);
            continue;
        }
        for (const SamplePick& pick : g.picks)
        {
            // Palette pages have one index per pixel; the pick names the colour.
            const int sample = palette ? 0 : pick.sample;
            const int component = palette ? pick.sample : 0;
            ConvertRow(c, src, bufferSamples, sample, component, cols, dst, voxelBytes,
                       size_t(pick.channel) * elementBytes);
        }
    }
}

// Rows of an uncompressed page in the host's byte order and bit order are the file's
// bytes as they are: they can be read with positional reads, only those needed, without
// libtiff's copy of each strip or tile.
bool RowsAreFileBytes(TIFF* tif)
{
    uint16_t compression = COMPRESSION_NONE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    return compression == COMPRESSION_NONE && fillOrder == FILLORDER_MSB2LSB &&
           !TIFFIsByteSwapped(tif) && TIFFFileno(tif) >= 0;
}

// `bytes` bytes from byte `from` of strip or tile `strile` of such a page. False when the
// strip or tile does not hold them or the read comes up short: libtiff then reads it,
// which reports what is wrong.
bool ReadRawRows(TIFF* tif, uint32_t strile, uint64_t from, uint64_t bytes, uint8_t* target)
{
    if (strile >= TIFFNumberOfStrips(tif))
    {
        return false;
    }
    const uint64_t offset = TIFFGetStrileOffset(tif, strile);
    return offset != 0 && TIFFGetStrileByteCount(tif, strile) >= from + bytes &&
           Platform::ReadFully(TIFFFileno(tif), target, size_t(bytes), offset + from).IsOk();
}

// Rows [first, end) of such a page of contiguous pixels, straight into `target` (rows one
// after another): strips that follow each other in the file are read with one read.
bool ReadRowsInPlace(TIFF* tif, uint32_t rowsPerStrip, uint64_t rowBytes, uint32_t first,
                     uint32_t end, uint8_t* target)
{
    const uint32_t strips = TIFFNumberOfStrips(tif);
    uint64_t runAt = 0;
    uint64_t runBytes = 0;
    uint8_t* runTarget = target;
    for (uint32_t s0 = first - first % rowsPerStrip; s0 < end; s0 += rowsPerStrip)
    {
        const uint32_t strip = s0 / rowsPerStrip;
        const uint32_t r0 = std::max(s0, first);
        const uint32_t r1 = std::min(s0 + rowsPerStrip, end);
        const uint64_t from = uint64_t(r0 - s0) * rowBytes;
        const uint64_t bytes = uint64_t(r1 - r0) * rowBytes;
        const uint64_t offset = strip < strips ? TIFFGetStrileOffset(tif, strip) : 0;
        if (offset == 0 || TIFFGetStrileByteCount(tif, strip) < from + bytes)
        {
            return false;
        }
        if (runBytes > 0 && offset + from == runAt + runBytes)
        {
            runBytes += bytes;
            continue;
        }
        if (runBytes > 0 &&
            !Platform::ReadFully(TIFFFileno(tif), runTarget, size_t(runBytes), runAt).IsOk())
        {
            return false;
        }
        runAt = offset + from;
        runBytes = bytes;
        runTarget = target + uint64_t(r0 - first) * rowBytes;
    }
    return runBytes == 0 ||
           Platform::ReadFully(TIFFFileno(tif), runTarget, size_t(runBytes), runAt).IsOk();
}

void NoteError(PageDecodeResult& result, TIFFHandle& handle, const char* what, uint32_t index)
{
    if (result.ok)
    {
        result.ok = false;
        result.error = std::string(what) + " " + std::to_string(index) +
                       " cannot be decoded: " + handle.TakeErrors();
    }
    else
    {
        handle.TakeErrors();
    }
}
} // namespace

PageDecodeResult DecodePage(TIFFHandle& handle, const PageFormat& expected,
                            const std::vector<SamplePick>& picks, Raster& out, int z,
                            bool& unwritten, int firstRow)
{
    PageDecodeResult result;
    const glm::ivec3 size = out.GetSize();
    // Whatever the page leaves out, fails to decode or refuses is zeros.
    const auto clearUnwritten = [&]
    {
        if (unwritten)
        {
            out.Clear(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1));
            unwritten = false;
        }
    };
    TIFF* tif = handle.Get();
    handle.ForgetMessages();
    const PageFormat f = ReadPageFormat(tif);
    if (!f.SameSamples(expected))
    {
        result.ok = false;
        result.error = "its pixels are stored otherwise than those of the first page";
        clearUnwritten();
        return result;
    }
    if (!FitsInMemory(PageBytes(f)))
    {
        result.ok = false;
        result.error = "the page is " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                       " pixels, more than memory holds";
        clearUnwritten();
        return result;
    }
    Conversion c;
    if (const Ve::Status made = MakeConversion(tif, f, c); !made)
    {
        result.ok = false;
        result.error = made.Reason();
        clearUnwritten();
        return result;
    }
    const int width = std::min<int64_t>(f.width, size.x);
    // The page's rows [first, end) are plane z's rows from 0.
    const uint32_t first = uint32_t(std::max(firstRow, 0));
    const uint32_t end = uint32_t(std::min<int64_t>(f.height, int64_t(first) + size.y));
    result.sizeDiffers = f.width != expected.width || f.height != expected.height;
    if (end <= first)
    {
        clearUnwritten();
        return result;
    }

    // Succeeds: the samples are those of the first page.
    const VoxelFormat voxels = DescribeVoxels(f).ValueOr(VoxelFormat());
    const size_t voxelBytes = out.GetBytesPerVoxel();
    const size_t elementBytes = ElementBytes(voxels.type);
    const bool separate = f.planarConfig == PLANARCONFIG_SEPARATE && f.samplesPerPixel > 1;
    const bool palette = f.photometric == PHOTOMETRIC_PALETTE;
    const int bufferSamples = separate ? 1 : int(f.samplesPerPixel);
    const std::vector<PlanePicks> groups =
        GroupPicks(f, separate, bufferSamples, picks, c, voxelBytes, elementBytes);

    if (TIFFIsTiled(tif))
    {
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
        const uint64_t rowBytes = uint64_t(TIFFTileRowSize64(tif));
        const uint64_t tileBytes = uint64_t(TIFFTileSize64(tif));
        if (tileWidth == 0 || tileHeight == 0 || rowBytes == 0 || tileBytes == 0 ||
            !FitsInMemory(tileBytes))
        {
            result.ok = false;
            result.error = "the page's tiles are of no usable size: " + handle.TakeErrors();
            clearUnwritten();
            return result;
        }
        clearUnwritten();
        const bool raw = RowsAreFileBytes(tif);
        std::vector<uint8_t> buffer(tileBytes);
        for (uint32_t ty = first - first % tileHeight; ty < end; ty += tileHeight)
        {
            const uint32_t r0 = std::max(ty, first);
            const uint32_t r1 = std::min(ty + tileHeight, end);
            const uint64_t from = uint64_t(r0 - ty) * rowBytes;
            for (uint32_t tx = 0; tx < uint32_t(width); tx += tileWidth)
            {
                const int cols = int(std::min<uint64_t>(tileWidth, uint64_t(width) - tx));
                for (const PlanePicks& g : groups)
                {
                    const uint32_t tile = TIFFComputeTile(tif, tx, ty, 0, g.plane);
                    const uint8_t* rows = buffer.data();
                    if (!raw ||
                        !ReadRawRows(tif, tile, from, uint64_t(r1 - r0) * rowBytes, buffer.data()))
                    {
                        if (TIFFReadEncodedTile(tif, tile, buffer.data(), tmsize_t(tileBytes)) < 0)
                        {
                            NoteError(result, handle, "tile", tile);
                            continue;
                        }
                        rows += from;
                    }
                    WriteRows(c, g, rows, rowBytes, bufferSamples, palette, int(r1 - r0), cols, out,
                              int(r0 - first), int(tx), z, voxelBytes, elementBytes);
                }
            }
        }
        return result;
    }

    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, f.height);
    const uint64_t rowBytes = uint64_t(TIFFScanlineSize64(tif));
    const uint64_t stripBytes = uint64_t(TIFFStripSize64(tif));
    if (rowBytes == 0 || stripBytes == 0 || !FitsInMemory(rowBytes))
    {
        result.ok = false;
        result.error = "the page's strips are of no usable size: " + handle.TakeErrors();
        clearUnwritten();
        return result;
    }
    // Decoded straight into the raster when its rows are the file's rows.
    const bool direct = groups.size() == 1 && groups.front().wholePixels && !result.sizeDiffers &&
                        out.GetScanLineSize() == out.GetScanLineSizeAligned() &&
                        rowBytes == out.GetScanLineSize();
    const bool raw = RowsAreFileBytes(tif);
    if (direct && !separate && raw && end - first == uint32_t(size.y) &&
        ReadRowsInPlace(tif, rowsPerStrip, rowBytes, first, end, out.GetScanLinePtr(0, z, true)))
    {
        unwritten = false; // every row of the plane
        return result;
    }
    clearUnwritten();
    // A strip is decoded whole into one buffer unless it is large: then its stored rows
    // are read a stretch at a time, or libtiff decodes it row by row, so that the memory
    // a page takes follows the rows read and not the strip size a header claims.
    const bool wholeStrips = stripBytes <= kLargestWholeStrip;
    const uint64_t stretchRows = std::max<uint64_t>(1, kLargestWholeStrip / rowBytes);
    std::vector<uint8_t> buffer;
    for (uint32_t s0 = first - first % rowsPerStrip; s0 < end; s0 += rowsPerStrip)
    {
        const uint32_t r0 = std::max(s0, first);
        const uint32_t r1 = std::min(s0 + rowsPerStrip, end);
        const uint64_t from = uint64_t(r0 - s0) * rowBytes;
        const uint64_t bytes = uint64_t(r1 - r0) * rowBytes;
        const bool wholeStrip = r0 == s0 && (r1 == s0 + rowsPerStrip || r1 == f.height);
        for (const PlanePicks& g : groups)
        {
            const uint32_t strip = TIFFComputeStrip(tif, s0, g.plane);
            if (raw && direct &&
                ReadRawRows(tif, strip, from, bytes, out.GetScanLinePtr(int(r0 - first), z, true)))
            {
                continue;
            }
            if (raw && !direct)
            {
                bool read = true;
                for (uint32_t y = r0; read && y < r1; y += uint32_t(stretchRows))
                {
                    const uint32_t rows = uint32_t(std::min<uint64_t>(stretchRows, r1 - y));
                    buffer.resize(size_t(rows) * rowBytes);
                    read = ReadRawRows(tif, strip, uint64_t(y - s0) * rowBytes, buffer.size(),
                                       buffer.data());
                    if (read)
                    {
                        WriteRows(c, g, buffer.data(), rowBytes, bufferSamples, palette, int(rows),
                                  width, out, int(y - first), 0, z, voxelBytes, elementBytes);
                    }
                }
                if (read)
                {
                    continue;
                }
            }
            if (direct && wholeStrip)
            {
                if (TIFFReadEncodedStrip(tif, strip, out.GetScanLinePtr(int(r0 - first), z, true),
                                         tmsize_t(bytes)) < 0)
                {
                    NoteError(result, handle, "strip", strip);
                }
                continue;
            }
            if (wholeStrips)
            {
                buffer.resize(stripBytes);
                if (TIFFReadEncodedStrip(tif, strip, buffer.data(), tmsize_t(stripBytes)) < 0)
                {
                    NoteError(result, handle, "strip", strip);
                    continue;
                }
                WriteRows(c, g, buffer.data() + from, rowBytes, bufferSamples, palette,
                          int(r1 - r0), width, out, int(r0 - first), 0, z, voxelBytes,
                          elementBytes);
                continue;
            }
            // Rows of a strip are decoded in order from its first.
            buffer.resize(rowBytes);
            for (uint32_t row = s0; row < r1; ++row)
            {
                if (TIFFReadScanline(tif, buffer.data(), row, uint16_t(g.plane)) < 0)
                {
                    NoteError(result, handle, "strip", strip);
                    break;
                }
                if (row >= r0)
                {
                    WriteRows(c, g, buffer.data(), rowBytes, bufferSamples, palette, 1, width, out,
                              int(row - first), 0, z, voxelBytes, elementBytes);
                }
            }
        }
    }
    return result;
}
} // namespace TIFFDetail
