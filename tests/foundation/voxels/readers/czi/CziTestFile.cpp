#include "CziTestFile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <zstd.h>

// Last: jxrlib defines min and max as macros.
#include <JXRGlue.h>
#undef min
#undef max

namespace CziTest
{
namespace
{
void Append(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}
void AppendInt32(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
}
void AppendInt64(std::vector<uint8_t>& out, int64_t v)
{
    for (int i = 0; i < 8; ++i)
    {
        out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    }
}
void AppendFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    AppendInt32(out, int32_t(bits));
}
void AppendId(std::vector<uint8_t>& out, const std::string& id, size_t width)
{
    std::vector<uint8_t> field(width, 0);
    std::memcpy(field.data(), id.data(), std::min(width, id.size()));
    Append(out, field.data(), width);
}
void AppendSegmentHeader(std::vector<uint8_t>& out, const std::string& id, int64_t used)
{
    AppendId(out, id, 16);
    AppendInt64(out, used); // allocated
    AppendInt64(out, used); // used
}
// The 32-byte entry header and its dimension entries.
void AppendEntry(std::vector<uint8_t>& out, const SubBlockPlan& s, int64_t filePosition)
{
    out.push_back('D');
    out.push_back('V');
    AppendInt32(out, s.pixelType);
    AppendInt64(out, filePosition);
    AppendInt32(out, 0); // file part
    AppendInt32(out, s.compression);
    out.push_back(0); // pyramid type
    for (int i = 0; i < 5; ++i)
    {
        out.push_back(0);
    }
    AppendInt32(out, int32_t(s.dims.size()));
    for (const Dim& d : s.dims)
    {
        AppendId(out, d.name, 4);
        AppendInt32(out, d.start);
        AppendInt32(out, d.size);
        AppendFloat(out, float(d.start));
        AppendInt32(out, d.storedSize < 0 ? d.size : d.storedSize);
    }
}
} // namespace

std::vector<uint8_t> CziFile::Build(Layout* layout) const
{
    Layout local;
    Layout& l = layout ? *layout : local;
    l = Layout();
    std::vector<uint8_t> out;

    AppendSegmentHeader(out, fileId, 80);
    const size_t headerAt = out.size();
    out.resize(out.size() + 80, 0); // positions patched below

    std::vector<int64_t> positions;
    for (const SubBlockPlan& s : subBlocks)
    {
        positions.push_back(int64_t(out.size()));
        l.subBlockPositions.push_back(out.size());
        std::vector<uint8_t> body;
        AppendInt32(body, int32_t(s.metadata.size()));
        AppendInt32(body, 0); // attachments
        AppendInt64(body, s.dataSizeOverride >= 0 ? s.dataSizeOverride : int64_t(s.data.size()));
        AppendEntry(body, s, positions.back());
        if (body.size() < 256)
        {
            body.resize(256, 0);
        }
        Append(body, s.metadata.data(), s.metadata.size());
        Append(body, s.data.data(), s.data.size());
        AppendSegmentHeader(out, s.segmentId, int64_t(body.size()));
        Append(out, body.data(), body.size());
    }

    l.metadataPosition = out.size();
    {
        std::vector<uint8_t> body;
        AppendInt32(body, int32_t(xml.size()));
        AppendInt32(body, 0);
        body.resize(256, 0);
        Append(body, xml.data(), xml.size());
        AppendSegmentHeader(out, metadataId, int64_t(body.size()));
        Append(out, body.data(), body.size());
    }

    l.directoryPosition = out.size();
    {
        std::vector<uint8_t> body;
        AppendInt32(body, entryCountOverride >= 0 ? entryCountOverride : int32_t(subBlocks.size()));
        body.resize(128, 0);
        const uint64_t entriesAt = out.size() + 32 + 128;
        for (size_t i = 0; i < subBlocks.size(); ++i)
        {
            l.entryPositions.push_back(entriesAt + body.size() - 128);
            AppendEntry(body, subBlocks[i], positions[i]);
        }
        AppendSegmentHeader(out, directoryId, int64_t(body.size()));
        Append(out, body.data(), body.size());
    }

    PutInt32(out, headerAt, 1); // major version
    PutInt64(out, headerAt + 52,
             directoryPositionOverride >= 0 ? directoryPositionOverride
                                            : int64_t(l.directoryPosition));
    PutInt64(out, headerAt + 60,
             metadataPositionOverride >= 0 ? metadataPositionOverride
                                           : int64_t(l.metadataPosition));
    return out;
}

void CziFile::Write(const std::filesystem::path& path, Layout* layout) const
{
    WriteBytes(path, Build(layout));
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f)
    {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void PutInt32(std::vector<uint8_t>& bytes, uint64_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes.at(at + i) = uint8_t(uint32_t(value) >> (8 * i));
    }
}

void PutInt64(std::vector<uint8_t>& bytes, uint64_t at, int64_t value)
{
    for (int i = 0; i < 8; ++i)
    {
        bytes.at(at + i) = uint8_t(uint64_t(value) >> (8 * i));
    }
}

std::string MakeXml(const Description& d)
{
    auto element = [](const char* name, int value)
    {
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        return value ? "<" + std::string(name) + ">" + std::to_string(value) + "</" + name + ">"
                     : std::string();
#pragma GCC diagnostic pop
    };
    std::string xml = "<?xml version=\"1.0\"?><ImageDocument><Metadata><Information><Image>";
    xml += element("SizeX", d.sizeX) + element("SizeY", d.sizeY) + element("SizeZ", d.sizeZ) +
           element("SizeC", d.sizeC) + element("SizeT", d.sizeT);
    xml += "<PixelType>" + d.pixelType + "</PixelType><Dimensions><Channels>";
    for (size_t i = 0; i < d.channelNames.size(); ++i)
    {
        xml += "<Channel Id=\"Channel:" + std::to_string(i) + "\" Name=\"" + d.channelNames[i] +
               "\"><Fluor>x</Fluor></Channel>";
    }
    xml += "</Channels></Dimensions></Image></Information><Scaling><Items>";
    const std::pair<const char*, const std::string*> distances[] = {
        {"X", &d.distanceX}, {"Y", &d.distanceY}, {"Z", &d.distanceZ}};
    for (const auto& [id, value] : distances)
    {
        if (!value->empty())
        {
            xml += "<Distance Id=\"" + std::string(id) + "\"><Value>" + *value +
                   "</Value><DefaultUnitFormat>um</DefaultUnitFormat></Distance>";
        }
    }
    xml += "</Items></Scaling></Metadata></ImageDocument>";
    return xml;
}

std::vector<uint8_t> Pixels8(int width, int height, int seed)
{
    std::vector<uint8_t> p;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            p.push_back(uint8_t(seed * 31 + x * 7 + y * 13));
        }
    }
    return p;
}

std::vector<uint8_t> Pixels16(int width, int height, int seed)
{
    std::vector<uint8_t> p;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const uint16_t v = uint16_t(seed * 1031 + x * 257 + y * 4099);
            p.push_back(uint8_t(v & 0xFF));
            p.push_back(uint8_t(v >> 8));
        }
    }
    return p;
}

std::vector<uint8_t> Zstd0(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out(ZSTD_compressBound(raw.size()));
    const size_t n = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3);
    if (ZSTD_isError(n))
    {
        throw std::runtime_error(ZSTD_getErrorName(n));
    }
    out.resize(n);
    return out;
}

std::vector<uint8_t> Zstd1(const std::vector<uint8_t>& raw, bool hiLo)
{
    std::vector<uint8_t> header;
    std::vector<uint8_t> payload = raw;
    if (hiLo)
    {
        header = {3, 1, 1};
        const size_t half = raw.size() / 2;
        for (size_t i = 0; i < half; ++i)
        {
            payload[i] = raw[2 * i];
            payload[half + i] = raw[2 * i + 1];
        }
    }
    else
    {
        header = {1};
    }
    std::vector<uint8_t> out = header;
    const std::vector<uint8_t> z = Zstd0(payload);
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

std::vector<uint8_t> JpegXr(const std::vector<uint8_t>& raw, int width, int height,
                            int bytesPerPixel, const std::filesystem::path& scratch)
{
    PKFactory* factory = nullptr;
    PKImageEncode* encoder = nullptr;
    struct WMPStream* stream = nullptr;
    if (Failed(PKCreateFactory(&factory, PK_SDK_VERSION)) ||
        Failed(factory->CreateStreamFromFilename(&stream, scratch.string().c_str(), "wb")) ||
        Failed(
            PKCodecFactory_CreateCodec(&IID_PKImageWmpEncode, reinterpret_cast<void**>(&encoder))))
    {
        throw std::runtime_error("jxrlib: cannot set up the encoder");
    }
    CWMIStrCodecParam params;
    std::memset(&params, 0, sizeof(params));
    params.cfColorFormat = Y_ONLY;
    params.bdBitDepth = BD_LONG;
    params.bfBitstreamFormat = SPATIAL;
    params.olOverlap = OL_NONE;
    params.sbSubband = SB_ALL;
    params.uiDefaultQPIndex = 1; // lossless
    std::vector<uint8_t> pixels = raw;
    if (Failed(encoder->Initialize(encoder, stream, &params, sizeof(params))) ||
        Failed(encoder->SetPixelFormat(encoder, bytesPerPixel == 1
                                                    ? GUID_PKPixelFormat8bppGray
                                                    : GUID_PKPixelFormat16bppGray)) ||
        Failed(encoder->SetSize(encoder, width, height)) ||
        Failed(encoder->SetResolution(encoder, 96.0f, 96.0f)) ||
        Failed(
            encoder->WritePixels(encoder, U32(height), pixels.data(), U32(width * bytesPerPixel))))
    {
        throw std::runtime_error("jxrlib: encoding failed");
    }
    encoder->Release(&encoder); // also closes the stream
    factory->Release(&factory);
    std::ifstream f(scratch, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
} // namespace CziTest
