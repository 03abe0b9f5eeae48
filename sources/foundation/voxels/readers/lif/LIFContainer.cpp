#include "foundation/voxels/readers/lif/detail/LIFContainer.h"

#include "logging/Print.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <stdexcept>
#include <system_error>

namespace LIFDetail
{
namespace
{
constexpr uint32_t kMarker = 0x70;
constexpr uint8_t kSeparator = 0x2A;
// Descriptions of real files are a few megabytes at most.
constexpr uint64_t kMaxXmlCharacters = uint64_t(128) << 20;
constexpr uint32_t kMaxIdCharacters = 4096;
constexpr size_t kMaxBlocks = 1000000;
constexpr size_t kMaxChannels = 4096;

// Dimension identifiers of the description.
constexpr int kDimX = 1;
constexpr int kDimY = 2;
constexpr int kDimZ = 3;
constexpr int kDimT = 4;

[[noreturn]] void Refuse(const std::string& why)
{
    throw std::runtime_error(why);
}

class Input
{
public:
    explicit Input(const std::string& path) : m_in(path, std::ios::binary)
    {
        std::error_code ec;
        m_size = std::filesystem::file_size(path, ec);
        if (ec || !m_in)
        {
            Refuse("the file does not exist or does not open");
        }
    }

    uint64_t Size() const { return m_size; }
    uint64_t Position() const { return m_position; }

    bool Read(void* data, uint64_t bytes)
    {
        if (bytes > m_size - std::min(m_position, m_size))
        {
            return false;
        }
        m_in.seekg(std::streamoff(m_position));
        if (!m_in.read(static_cast<char*>(data), std::streamsize(bytes)))
        {
            return false;
        }
        m_position += bytes;
        return true;
    }

    void Seek(uint64_t position) { m_position = position; }

    template <typename T> bool ReadLE(T& value)
    {
        uint8_t b[sizeof(T)];
        if (!Read(b, sizeof(T)))
        {
            return false;
        }
        uint64_t v = 0;
        for (size_t i = sizeof(T); i-- > 0;)
        {
            v = (v << 8) | b[i];
        }
        value = T(v);
        return true;
    }

private:
    std::ifstream m_in;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
};

// UTF-16LE code units to UTF-8 (unpaired surrogates become '?').
std::string Utf16ToUtf8(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        uint32_t c = uint32_t(bytes[i]) | (uint32_t(bytes[i + 1]) << 8);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size())
        {
            const uint32_t low = uint32_t(bytes[i + 2]) | (uint32_t(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = '?';
        }
        if (c < 0x80)
        {
            out += char(c);
        }
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A whole non-negative number written in an attribute; false otherwise.
bool ParseCount(const char* text, uint64_t limit, uint64_t& value)
{
    if (!text || !*text)
    {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || text[0] == '-' || v > limit)
    {
        return false;
    }
    value = v;
    return true;
}

struct Block
{
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct Description
{
    pugi::xml_document document;
    int version = 1;
    uint64_t blocksStart = 0;
};

void ReadDescription(Input& in, Description& d)
{
    uint32_t marker = 0, length = 0, characters = 0;
    uint8_t separator = 0;
    if (!in.ReadLE(marker) || !in.ReadLE(length) || !in.ReadLE(separator) || !in.ReadLE(characters))
    {
        Refuse("the file is too short to be a LIF file");
    }
    if (marker != kMarker || separator != kSeparator)
    {
        Refuse("the file does not begin with the LIF header");
    }
    if (characters == 0 || characters > kMaxXmlCharacters ||
        uint64_t(characters) * 2 > in.Size() - in.Position())
    {
        Refuse("its description is said to hold " + std::to_string(characters) +
               " characters, which the file cannot hold");
    }
    std::vector<uint8_t> xml(size_t(characters) * 2);
    if (!in.Read(xml.data(), xml.size()))
    {
        Refuse("its description does not read");
    }
    d.blocksStart = in.Position();
    const pugi::xml_parse_result parsed = d.document.load_buffer(
        xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf16_le);
    if (!parsed)
    {
        Refuse(std::string("its description is not valid XML (") + parsed.description() + ")");
    }
    const pugi::xml_node root = d.document.child("LMSDataContainerHeader");
    if (!root)
    {
        Refuse("its description has no LMSDataContainerHeader");
    }
    d.version = root.attribute("Version").as_int(1);
}

// Identifier to block; blocks cut short by the end of the file are kept with the
// size they claim, so that using one is refused by the bounds check.
std::map<std::string, Block> ReadBlocks(Input& in, const Description& d)
{
    std::map<std::string, Block> blocks;
    uint64_t position = d.blocksStart;
    while (position < in.Size() && blocks.size() < kMaxBlocks)
    {
        in.Seek(position);
        uint32_t marker = 0, length = 0, characters = 0;
        uint8_t separator1 = 0, separator2 = 0;
        uint64_t size = 0;
        bool ok = in.ReadLE(marker) && in.ReadLE(length) && in.ReadLE(separator1);
        if (ok && d.version >= 2)
        {
            ok = in.ReadLE(size);
        }
        else if (ok)
        {
            uint32_t size32 = 0;
            ok = in.ReadLE(size32);
            size = size32;
        }
        ok = ok && in.ReadLE(separator2) && in.ReadLE(characters);
        if (!ok || marker != kMarker || separator1 != kSeparator || separator2 != kSeparator ||
            characters > kMaxIdCharacters)
        {
            VE_LOG_WARNING(
                "LIF memory block table is damaged at byte %llu: blocks from there on are "
                "not found.",
                (unsigned long long)position);
            break;
        }
        std::vector<uint8_t> id(size_t(characters) * 2);
        if (!in.Read(id.data(), id.size()))
        {
            break;
        }
        Block block;
        block.offset = in.Position();
        block.size = size;
        blocks[Utf16ToUtf8(id)] = block;
        if (size > in.Size() - block.offset)
        {
            break; // cut short: nothing follows
        }
        position = block.offset + size;
    }
    return blocks;
}

bool HasImage(const pugi::xml_node& element)
{
    return element.child("Data").child("Image").child("ImageDescription") &&
           element.child("Memory").attribute("Size").as_ullong(0) > 0;
}

// The first image element with data, in document order, without recursion (the
// description may nest deeply).
pugi::xml_node FindFirstImage(const pugi::xml_node& root)
{
    pugi::xml_node node = root.first_child();
    while (node && node != root)
    {
        if (node.type() == pugi::node_element && std::strcmp(node.name(), "Element") == 0 &&
            HasImage(node))
        {
            return node;
        }
        if (node.first_child())
        {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling())
        {
            node = node.parent();
        }
        if (node && node != root)
        {
            node = node.next_sibling();
        }
    }
    return pugi::xml_node();
}

// Micrometres per unit of a length in the description; 0 when the unit is unknown.
double MicrometresPer(const std::string& unit)
{
    if (unit == "m" || unit.empty())
    {
        return 1e6;
    }
    if (unit == "mm")
    {
        return 1e3;
    }
    if (unit == "um" || unit == "\xC2\xB5m" || unit == "\xCE\xBCm")
    {
        return 1.0;
    }
    if (unit == "nm")
    {
        return 1e-3;
    }
    return 0.0;
}

// a * b + c without overflow; false when it would.
bool MulAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t& result)
{
    uint64_t product = 0;
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &result);
}

Image DescribeImage(const pugi::xml_node& element, const std::map<std::string, Block>& blocks,
                    uint64_t fileSize)
{
    Image image;
    image.name = element.attribute("Name").as_string();
    const pugi::xml_node description =
        element.child("Data").child("Image").child("ImageDescription");

    // Channels.
    int resolution = -1;
    int dataType = -1;
    for (pugi::xml_node c : description.child("Channels").children("ChannelDescription"))
    {
        if (image.channels.size() == kMaxChannels)
        {
            Refuse("the image has more channels than can be read");
        }
        Channel channel;
        if (!ParseCount(c.attribute("BytesInc").value(), uint64_t(1) << 62, channel.bytesInc))
        {
            Refuse("a channel's byte increment is not a whole number");
        }
        const int r = c.attribute("Resolution").as_int(-1);
        const int t = c.attribute("DataType").as_int(0);
        if ((resolution >= 0 && r != resolution) || (dataType >= 0 && t != dataType))
        {
            Refuse("its channels differ in sample type");
        }
        resolution = r;
        dataType = t;
        image.channels.push_back(channel);
    }
    if (image.channels.empty())
    {
        Refuse("the image has no channels");
    }
    image.isFloat = dataType == 1;
    if (image.isFloat && resolution == 32)
    {
        image.sampleBytes = 4;
    }
    else if (!image.isFloat && resolution >= 1 && resolution <= 8)
    {
        image.sampleBytes = 1;
    }
    else if (!image.isFloat && resolution > 8 && resolution <= 16)
    {
        image.sampleBytes = 2;
    }
    else if (!image.isFloat && resolution > 16 && resolution <= 32)
    {
        image.sampleBytes = 4;
    }
    else
    {
        Refuse("samples of " + std::to_string(resolution) + " bits" +
               (image.isFloat ? " (floating point)" : "") + " cannot be read");
    }

    // Dimensions. The last byte a sample can start at must lie inside the block.
    uint64_t lastSample = 0;
    bool seen[11] = {};
    double spacing[3] = {0.0, 0.0, 0.0};
    for (pugi::xml_node d : description.child("Dimensions").children("DimensionDescription"))
    {
        uint64_t id = 0, count = 0, increment = 0;
        if (!ParseCount(d.attribute("DimID").value(), 10, id) || id == 0)
        {
            Refuse("a dimension has no known DimID");
        }
        if (seen[id])
        {
            Refuse("dimension " + std::to_string(id) + " is described twice");
        }
        seen[id] = true;
        if (!ParseCount(d.attribute("NumberOfElements").value(), INT_MAX, count) || count == 0 ||
            !ParseCount(d.attribute("BytesInc").value(), uint64_t(1) << 62, increment))
        {
            Refuse("dimension " + std::to_string(id) +
                   " has no usable number of elements or byte increment");
        }
        switch (id)
        {
        case kDimX:
            image.sizeX = int(count), image.incX = increment;
            break;
        case kDimY:
            image.sizeY = int(count), image.incY = increment;
            break;
        case kDimZ:
            image.sizeZ = int(count), image.incZ = increment;
            break;
        case kDimT:
            image.frames = int(count), image.incT = increment;
            break;
        default:
            if (count > 1)
            {
                VE_LOG_WARNING(
                    "LIF image %s has %llu elements along dimension %llu: only the first is "
                    "read.",
                    image.name.c_str(), (unsigned long long)count, (unsigned long long)id);
            }
            count = 1; // only index 0 is read
            break;
        }
        if (!MulAdd(count - 1, increment, lastSample, lastSample))
        {
            Refuse("the image's layout overflows");
        }
        if (id >= kDimX && id <= kDimZ && count > 1)
        {
            const double factor = MicrometresPer(d.attribute("Unit").as_string());
            const double length = std::fabs(d.attribute("Length").as_double(0.0));
            const double s = length * factor / double(count - 1);
            spacing[id - 1] = std::isfinite(s) && s > 0.0 && s < 3.0e38 ? s : 0.0;
        }
    }
    if (!seen[kDimX])
    {
        Refuse("the image has no x dimension");
    }
    uint64_t highestChannel = 0;
    for (const Channel& c : image.channels)
    {
        highestChannel = std::max(highestChannel, c.bytesInc);
    }
    uint64_t end = 0;
    if (!MulAdd(1, lastSample, highestChannel, end) ||
        !MulAdd(1, end, uint64_t(image.sampleBytes), end))
    {
        Refuse("the image's layout overflows");
    }

    // Its memory block.
    const pugi::xml_node memory = element.child("Memory");
    const std::string id = memory.attribute("MemoryBlockID").as_string();
    const auto found = blocks.find(id);
    if (found == blocks.end())
    {
        Refuse("the memory block \"" + id.substr(0, 80) + "\" of image \"" + image.name +
               "\" is not in the file");
    }
    image.dataOffset = found->second.offset;
    image.dataSize = found->second.size;
    if (image.dataOffset > fileSize || image.dataSize > fileSize - image.dataOffset)
    {
        Refuse("the memory block of image \"" + image.name +
               "\" is cut short by the end of the file");
    }
    if (end > image.dataSize)
    {
        Refuse("the layout of image \"" + image.name + "\" needs " + std::to_string(end) +
               " bytes but its memory block holds " + std::to_string(image.dataSize));
    }

    // Voxel size: a single plane takes the spacing of x along z.
    if (spacing[0] > 0.0)
    {
        const double y = spacing[1] > 0.0 ? spacing[1] : spacing[0];
        const double z = spacing[2] > 0.0 ? spacing[2] : spacing[0];
        image.voxelSize = glm::vec3(float(spacing[0]), float(y), float(z));
    }
    return image;
}

// The container nests elements and blocks deeply; each step of the walk throws its
// reason and ReadFirstImage turns it into the result.
Image WalkToFirstImage(const std::string& path)
{
    Input in(path);
    Description description;
    ReadDescription(in, description);
    const pugi::xml_node element =
        FindFirstImage(description.document.child("LMSDataContainerHeader"));
    if (!element)
    {
        Refuse("it holds no image with data");
    }
    const std::map<std::string, Block> blocks = ReadBlocks(in, description);
    return DescribeImage(element, blocks, in.Size());
}
} // namespace

Ve::Result<Image> ReadFirstImage(const std::string& path)
{
    return Ve::Catching([&] { return WalkToFirstImage(path); });
}
} // namespace LIFDetail
