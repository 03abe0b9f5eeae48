#include "foundation/voxels/readers/zarr/detail/ZarrArray.h"

#include "foundation/voxels/readers/zarr/detail/ZarrJson.h"

#include <algorithm>
#include <blosc.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <json/json.h>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <zlib.h>

namespace ZarrDetail
{
namespace
{
// A chunk is decoded whole into memory: larger ones are refused at open.
constexpr uint64_t kMaxChunkBytes = uint64_t(1) << 30;
constexpr size_t kMaxRank = 32;

// ---- element conversion -------------------------------------------------

using RunFunction = void (*)(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                             size_t dstStride, int64_t n);

template <int Bytes, bool Swap, uint32_t Flip>
void CopyRun(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, size_t dstStride, int64_t n)
{
    for (int64_t i = 0; i < n; ++i, src += srcStride, dst += dstStride)
    {
        uint8_t b[Bytes];
        for (int j = 0; j < Bytes; ++j)
        {
            b[j] = Swap ? src[Bytes - 1 - j] : src[j];
        }
        // Flip holds the sign bit of the element: set it in its top byte.
        b[Bytes - 1] = uint8_t(b[Bytes - 1] ^ uint8_t(Flip >> (8 * (Bytes - 1))));
        std::memcpy(dst, b, Bytes);
    }
}

template <bool Swap>
void DoubleRun(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, size_t dstStride, int64_t n)
{
    for (int64_t i = 0; i < n; ++i, src += srcStride, dst += dstStride)
    {
        uint8_t b[8];
        for (int j = 0; j < 8; ++j)
        {
            b[j] = Swap ? src[7 - j] : src[j];
        }
        double d;
        std::memcpy(&d, b, 8);
        const float f = float(d);
        std::memcpy(dst, &f, 4);
    }
}

template <bool Swap> RunFunction RunFor(Element element)
{
    switch (element)
    {
    case Element::Bool:
    case Element::U8:
        return CopyRun<1, false, 0>;
    case Element::I8:
        return CopyRun<1, false, 0x80u>;
    case Element::U16:
    case Element::F16:
        return CopyRun<2, Swap, 0>;
    case Element::I16:
        return CopyRun<2, Swap, 0x8000u>;
    case Element::U32:
    case Element::F32:
        return CopyRun<4, Swap, 0>;
    case Element::I32:
        return CopyRun<4, Swap, 0x80000000u>;
    case Element::F64:
        return DoubleRun<Swap>;
    }
    return CopyRun<1, false, 0>;
}

RunFunction RunFor(const ArrayMeta& meta)
{
    return meta.bigEndian ? RunFor<true>(meta.element) : RunFor<false>(meta.element);
}

// ---- metadata -----------------------------------------------------------

[[noreturn]] void Refuse(const std::string& why)
{
    throw std::runtime_error(why);
}

std::vector<int64_t> ReadIntegers(const Json::Value& v, const char* name, int64_t minimum)
{
    if (!v.isArray() || v.size() == 0 || v.size() > kMaxRank)
    {
        Refuse(std::string("\"") + name + "\" is not a list of one to 32 whole numbers");
    }
    std::vector<int64_t> values;
    for (const Json::Value& e : v)
    {
        if (!e.isIntegral() || !e.isInt64() || e.asInt64() < minimum || e.asInt64() > INT_MAX)
        {
            Refuse(std::string("\"") + name + "\" holds " + e.toStyledString().substr(0, 40) +
                   ", which is no usable extent");
        }
        values.push_back(e.asInt64());
    }
    return values;
}

void ParseDataType(const Json::Value& v, ArrayMeta& meta)
{
    if (!v.isString())
    {
        Refuse("the data type is not a simple type (structured arrays are not volumes)");
    }
    const std::string s = v.asString();
    if (s.size() < 3 || std::string("<>|=").find(s[0]) == std::string::npos)
    {
        Refuse("the data type \"" + s + "\" is not understood");
    }
    meta.bigEndian = s[0] == '>';
    const char kind = s[1];
    const std::string bytes = s.substr(2);
    struct Known
    {
        char kind;
        const char* bytes;
        Element element;
        size_t size;
    };
    static const Known known[] = {
        {'b', "1", Element::Bool, 1}, {'u', "1", Element::U8, 1},  {'u', "2", Element::U16, 2},
        {'u', "4", Element::U32, 4},  {'i', "1", Element::I8, 1},  {'i', "2", Element::I16, 2},
        {'i', "4", Element::I32, 4},  {'f', "2", Element::F16, 2}, {'f', "4", Element::F32, 4},
        {'f', "8", Element::F64, 8},
    };
    for (const Known& k : known)
    {
        if (k.kind == kind && bytes == k.bytes)
        {
            meta.element = k.element;
            meta.elementBytes = k.size;
            return;
        }
    }
    Refuse("the data type \"" + s +
           "\" cannot be read (supported: booleans, 8, 16 and 32-bit integers, 16, 32 and "
           "64-bit floats)");
}

void ParseCompressor(const Json::Value& v, ArrayMeta& meta)
{
    if (v.isNull())
    {
        meta.compressor = Compressor::None;
        return;
    }
    const std::string id = v.isObject() && v["id"].isString() ? v["id"].asString() : "";
    if (id == "blosc")
    {
        meta.compressor = Compressor::Blosc;
    }
    else if (id == "zlib")
    {
        meta.compressor = Compressor::Zlib;
    }
    else if (id == "gzip")
    {
        meta.compressor = Compressor::Gzip;
    }
    else
    {
        Refuse("the compressor \"" + id + "\" is not supported (blosc, zlib and gzip are)");
    }
}

// The fill value written as one element of the file's type, little-endian.
void ParseFillValue(const Json::Value& v, ArrayMeta& meta)
{
    double d = 0.0;
    if (v.isNull())
    {
        d = 0.0;
    }
    else if (v.isBool())
    {
        d = v.asBool() ? 1.0 : 0.0;
    }
    else if (v.isNumeric())
    {
        d = v.asDouble();
    }
    else if (v.isString() && v.asString() == "NaN")
    {
        d = std::numeric_limits<double>::quiet_NaN();
    }
    else if (v.isString() && v.asString() == "Infinity")
    {
        d = std::numeric_limits<double>::infinity();
    }
    else if (v.isString() && v.asString() == "-Infinity")
    {
        d = -std::numeric_limits<double>::infinity();
    }
    else
    {
        Refuse("the fill value is not understood");
    }

    uint8_t element[8] = {};
    const bool isFloat = meta.element == Element::F16 || meta.element == Element::F32 ||
                         meta.element == Element::F64;
    if (!isFloat && !std::isfinite(d))
    {
        Refuse("an integer array has a fill value that is not a number");
    }
    // Integers wrap to their width as the writer would have stored them.
    uint64_t i = 0;
    if (!isFloat)
    {
        constexpr double kTwo64 = 18446744073709551616.0;
        constexpr double kTwo63 = 9223372036854775808.0;
        const double whole = std::trunc(d);
        if (whole >= -kTwo63 && whole < kTwo63)
        {
            i = uint64_t(int64_t(whole));
        }
        else
        {
            const double m = std::fabs(std::fmod(whole, kTwo64));
            i = m >= kTwo63 ? uint64_t(m - kTwo63) + (uint64_t(1) << 63) : uint64_t(m);
        }
    }
    switch (meta.element)
    {
    case Element::Bool:
    case Element::U8:
    case Element::I8:
        element[0] = uint8_t(i);
        break;
    case Element::U16:
    case Element::I16:
    {
        const uint16_t u = uint16_t(i);
        std::memcpy(element, &u, 2);
        break;
    }
    case Element::U32:
    case Element::I32:
    {
        const uint32_t u = uint32_t(i);
        std::memcpy(element, &u, 4);
        break;
    }
    case Element::F16:
    {
        // Through float: the writers store fill values that halves can hold.
        const float f = float(d);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
        const int exponent = int((bits >> 23) & 0xff) - 127 + 15;
        uint16_t half;
        if (std::isnan(f))
        {
            half = 0x7e00;
        }
        else if (exponent >= 31)
        {
            half = uint16_t(sign | 0x7c00u);
        }
        else if (exponent <= 0)
        {
            half = sign; // too small for a normal half: zero
        }
        else
        {
            half = uint16_t(sign | (exponent << 10) | ((bits >> 13) & 0x3ffu));
        }
        std::memcpy(element, &half, 2);
        break;
    }
    case Element::F32:
    {
        const float f = float(d);
        std::memcpy(element, &f, 4);
        break;
    }
    case Element::F64:
        std::memcpy(element, &d, 8);
        break;
    }
    const RunFunction run = RunFor<false>(meta.element);
    run(element, 0, meta.fill.data(), 0, 1);
}

// ---- chunks -------------------------------------------------------------

enum class ChunkState
{
    Present,
    Missing,
    Damaged,
};

std::string ChunkKey(const ArrayMeta& meta, const std::vector<int64_t>& index)
{
    std::string key;
    for (size_t a = 0; a < index.size(); ++a)
    {
        if (a > 0)
        {
            key += meta.separator;
        }
        key += std::to_string(index[a]);
    }
    return key;
}

Ve::Status Inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool gzip)
{
    z_stream z{};
    if (inflateInit2(&z, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK)
    {
        return Ve::Status::Error("zlib could not start");
    }
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    if (result == Z_STREAM_END && produced == out.size())
    {
        return Ve::Status::Ok();
    }
    if (result == Z_STREAM_END)
    {
        return Ve::Status::Error("it decodes to " + std::to_string(produced) +
                                 " bytes, a chunk has " + std::to_string(out.size()));
    }
    if (result == Z_BUF_ERROR && z.avail_out == 0)
    {
        return Ve::Status::Error("it decodes to more bytes than a chunk has");
    }
    return Ve::Status::Error(std::string(gzip ? "gzip" : "zlib") + " data is damaged or cut short");
}

// Present or Missing; a chunk that is there but cannot be used fails with the reason.
Ve::Result<ChunkState> LoadChunk(const ArrayMeta& meta, const std::vector<int64_t>& index,
                                 std::vector<uint8_t>& raw)
{
    const std::string key = ChunkKey(meta, index);
    const std::filesystem::path path = meta.folder / key;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found)
    {
        return ChunkState::Missing;
    }
    if (ec || status.type() != std::filesystem::file_type::regular)
    {
        return Ve::Status::Error("chunk " + key + " is not a file");
    }
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // Compressed chunks grow by a few bytes at most when nothing compresses.
    const uint64_t limit = meta.compressor == Compressor::None
                               ? meta.chunkBytes
                               : meta.chunkBytes + meta.chunkBytes / 8 + 65536;
    if (ec || size > limit || (meta.compressor == Compressor::None && size != meta.chunkBytes))
    {
        return Ve::Status::Error("chunk " + key + " holds " + std::to_string(size) +
                                 " bytes, which cannot be a chunk of " +
                                 std::to_string(meta.chunkBytes) + " bytes");
    }

    std::vector<uint8_t> stored(static_cast<size_t>(size));
    std::ifstream in(path, std::ios::binary);
    if (!in ||
        (size > 0 && !in.read(reinterpret_cast<char*>(stored.data()), std::streamsize(size))))
    {
        return Ve::Status::Error("chunk " + key + " does not read");
    }

    raw.resize(size_t(meta.chunkBytes));
    std::string why;
    bool ok = false;
    switch (meta.compressor)
    {
    case Compressor::None:
        raw.swap(stored);
        ok = true;
        break;
    case Compressor::Blosc:
    {
        size_t decoded = 0;
        if (stored.size() < BLOSC_MIN_HEADER_LENGTH ||
            blosc_cbuffer_validate(stored.data(), stored.size(), &decoded) != 0)
        {
            why = "it is no valid blosc buffer";
        }
        else if (decoded != meta.chunkBytes)
        {
            why = "it decodes to " + std::to_string(decoded) + " bytes, a chunk has " +
                  std::to_string(meta.chunkBytes);
        }
        else
        {
            const int n = blosc_decompress_ctx(stored.data(), raw.data(), raw.size(), 1);
            ok = n >= 0 && uint64_t(n) == meta.chunkBytes;
            if (!ok)
            {
                why = "blosc data is damaged";
            }
        }
        break;
    }
    case Compressor::Zlib:
    case Compressor::Gzip:
        if (const Ve::Status inflated = Inflate(stored, raw, meta.compressor == Compressor::Gzip);
            !inflated)
        {
            why = inflated.Reason();
        }
        else
        {
            ok = true;
        }
        break;
    }
    if (!ok)
    {
        return Ve::Status::Error("chunk " + key + " cannot be decoded: " + why);
    }
    return ChunkState::Present;
}
} // namespace

ArrayMeta ReadArrayMeta(const std::filesystem::path& folder)
{
    Ve::Result<Json::Value> read = ReadJsonFile(folder / ".zarray");
    if (!read)
    {
        Refuse(read.Reason());
    }
    const Json::Value v = std::move(read).Value();
    if (!v.isObject())
    {
        Refuse(".zarray is not a JSON object");
    }
    if (!v["zarr_format"].isIntegral() || v["zarr_format"].asInt64() != 2)
    {
        Refuse(".zarray is not of Zarr format 2");
    }

    ArrayMeta meta;
    meta.folder = folder;
    meta.shape = ReadIntegers(v["shape"], "shape", 0);
    meta.chunks = ReadIntegers(v["chunks"], "chunks", 1);
    if (meta.shape.size() != meta.chunks.size())
    {
        Refuse("\"shape\" and \"chunks\" differ in length");
    }
    ParseDataType(v["dtype"], meta);
    ParseCompressor(v["compressor"], meta);
    const Json::Value& filters = v["filters"];
    if (!filters.isNull() && !(filters.isArray() && filters.empty()))
    {
        Refuse("arrays with filters are not supported");
    }
    const Json::Value& order = v["order"];
    if (order.isNull() || (order.isString() && order.asString() == "C"))
    {
        meta.fortranOrder = false;
    }
    else if (order.isString() && order.asString() == "F")
    {
        meta.fortranOrder = true;
    }
    else
    {
        Refuse("the order is neither \"C\" nor \"F\"");
    }
    const Json::Value& separator = v["dimension_separator"];
    if (separator.isNull() || (separator.isString() && separator.asString() == "."))
    {
        meta.separator = '.';
    }
    else if (separator.isString() && separator.asString() == "/")
    {
        meta.separator = '/';
    }
    else
    {
        Refuse("the dimension separator is neither \".\" nor \"/\"");
    }
    ParseFillValue(v["fill_value"], meta);

    uint64_t bytes = meta.elementBytes;
    for (int64_t c : meta.chunks)
    {
        bytes *= uint64_t(c); // each factor is below 2^31 and the product is checked below
        if (bytes > kMaxChunkBytes)
        {
            Refuse("its chunks are larger than 1 GiB");
        }
    }
    meta.chunkBytes = bytes;
    return meta;
}

void ReadBox(const ArrayMeta& meta, const Axes& axes, int frame, const std::vector<int>& channels,
             const glm::ivec3& lo, const glm::ivec3& count, const glm::ivec3& rasterStart,
             Raster& raster, std::vector<std::string>& errors)
{
    const size_t rank = meta.shape.size();
    if (channels.empty())
    {
        return;
    }
    const int lowestChannel = *std::min_element(channels.begin(), channels.end());
    const int highestChannel = *std::max_element(channels.begin(), channels.end());

    // The wanted index range of every axis, clipped to the array.
    std::vector<int64_t> begin(rank, 0), end(rank, 1);
    for (size_t a = 0; a < rank; ++a)
    {
        const int axis = int(a);
        if (axis == axes.x)
        {
            begin[a] = lo.x, end[a] = int64_t(lo.x) + count.x;
        }
        else if (axis == axes.y)
        {
            begin[a] = lo.y, end[a] = int64_t(lo.y) + count.y;
        }
        else if (axis == axes.z)
        {
            begin[a] = lo.z, end[a] = int64_t(lo.z) + count.z;
        }
        else if (axis == axes.t)
        {
            begin[a] = frame, end[a] = int64_t(frame) + 1;
        }
        else if (axis == axes.c)
        {
            begin[a] = lowestChannel, end[a] = int64_t(highestChannel) + 1;
        }
        begin[a] = std::max<int64_t>(begin[a], 0);
        end[a] = std::min<int64_t>(end[a], meta.shape[a]);
        if (end[a] <= begin[a])
        {
            return;
        }
    }

    // Element strides inside one decoded chunk.
    std::vector<int64_t> stride(rank, 1);
    if (meta.fortranOrder)
    {
        for (size_t a = 1; a < rank; ++a)
        {
            stride[a] = stride[a - 1] * meta.chunks[a - 1];
        }
    }
    else
    {
        for (size_t a = rank - 1; a-- > 0;)
        {
            stride[a] = stride[a + 1] * meta.chunks[a + 1];
        }
    }

    const RunFunction run = RunFor(meta);
    const size_t outBytes = DeliveredBytes(meta.element);
    const size_t voxelBytes = outBytes * channels.size();
    const size_t xAxis = size_t(axes.x);
    const size_t yAxis = size_t(axes.y);
    std::vector<uint8_t> raw;

    // Every chunk that meets the box, the last axis turning fastest.
    std::vector<int64_t> first(rank), last(rank), index(rank), origin(rank), from(rank), to(rank);
    for (size_t a = 0; a < rank; ++a)
    {
        first[a] = begin[a] / meta.chunks[a];
        last[a] = (end[a] - 1) / meta.chunks[a];
    }
    index = first;
    while (true)
    {
        for (size_t a = 0; a < rank; ++a)
        {
            origin[a] = index[a] * meta.chunks[a];
            from[a] = std::max(begin[a], origin[a]);
            to[a] = std::min(end[a], origin[a] + meta.chunks[a]);
        }
        std::vector<size_t> slots;
        for (size_t k = 0; k < channels.size(); ++k)
        {
            if (axes.c < 0 ||
                (channels[k] >= from[size_t(axes.c)] && channels[k] < to[size_t(axes.c)]))
            {
                slots.push_back(k);
            }
        }

        if (!slots.empty())
        {
            const Ve::Result<ChunkState> loaded = LoadChunk(meta, index, raw);
            const ChunkState state = loaded.ValueOr(ChunkState::Damaged);
            if (!loaded && errors.size() < 8)
            {
                errors.push_back(loaded.Reason());
            }
            const int64_t zFrom = axes.z >= 0 ? from[size_t(axes.z)] : 0;
            const int64_t zTo = axes.z >= 0 ? to[size_t(axes.z)] : 1;
            const int64_t n = to[xAxis] - from[xAxis];
            for (size_t k : slots)
            {
                // The chunk offset of everything but z, y and x.
                int64_t base = 0;
                if (axes.t >= 0)
                {
                    base += (frame - origin[size_t(axes.t)]) * stride[size_t(axes.t)];
                }
                if (axes.c >= 0)
                {
                    base += (channels[k] - origin[size_t(axes.c)]) * stride[size_t(axes.c)];
                }
                for (int64_t z = zFrom; z < zTo; ++z)
                {
                    for (int64_t y = from[yAxis]; y < to[yAxis]; ++y)
                    {
                        uint8_t* dst =
                            raster.GetScanLinePtr(int(rasterStart.y + (y - lo.y)),
                                                  int(rasterStart.z + (z - lo.z)), true) +
                            size_t(rasterStart.x + (from[xAxis] - lo.x)) * voxelBytes +
                            k * outBytes;
                        if (state == ChunkState::Present)
                        {
                            int64_t offset = base + (y - origin[yAxis]) * stride[yAxis] +
                                             (from[xAxis] - origin[xAxis]) * stride[xAxis];
                            if (axes.z >= 0)
                            {
                                offset += (z - origin[size_t(axes.z)]) * stride[size_t(axes.z)];
                            }
                            run(raw.data() + size_t(offset) * meta.elementBytes,
                                ptrdiff_t(stride[xAxis]) * ptrdiff_t(meta.elementBytes), dst,
                                voxelBytes, n);
                        }
                        else
                        {
                            static const uint8_t zero[4] = {0, 0, 0, 0};
                            const uint8_t* value =
                                state == ChunkState::Missing ? meta.fill.data() : zero;
                            for (int64_t i = 0; i < n; ++i, dst += voxelBytes)
                            {
                                std::memcpy(dst, value, outBytes);
                            }
                        }
                    }
                }
            }
        }

        // Next chunk.
        size_t a = rank;
        while (a-- > 0)
        {
            if (++index[a] <= last[a])
            {
                break;
            }
            index[a] = first[a];
        }
        if (a == size_t(-1))
        {
            break;
        }
    }
}
} // namespace ZarrDetail
