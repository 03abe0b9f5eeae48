#include "platform/detail/FbxNodes.h"

#include <climits>
#include <cstring>
#include <zlib.h>

namespace Platform::Fbx
{
namespace
{
constexpr char kMagic[] = "Kaydara FBX Binary  ";
// The magic with its terminating zero, then 0x1A 0x00 and the version.
constexpr size_t kHeaderSize = sizeof(kMagic) + 2 + 4;
// Scenes nest a handful of levels; a deeper file is damaged or hostile, and the parser
// recurses per level.
constexpr int kDeepestNesting = 64;
// Deflate expands at most about 1032 to 1; an array that claims more than that of its
// stored bytes cannot be honest, and its claim would be allocated before inflating.
constexpr uint64_t kDeflateRatio = 1032;
constexpr uint64_t kLargestArrayBytes = uint64_t(1) << 31;

template <typename T> T Load(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

class Parser
{
public:
    Parser(const uint8_t* data, bool wide) : m_data(data), m_wide(wide) {}

    // The records from pos up to end (a null record ends the list early).
    Ve::Result<std::vector<Node>> List(size_t pos, size_t end, int depth) const
    {
        using R = Ve::Result<std::vector<Node>>;
        if (depth > kDeepestNesting)
            return R::Error("the records nest deeper than " + std::to_string(kDeepestNesting) +
                            " levels");
        const size_t fieldSize = m_wide ? 8 : 4;
        const size_t recordHeader = 3 * fieldSize + 1;
        std::vector<Node> nodes;
        while (end - pos >= recordHeader)
        {
            const uint64_t endOffset = Field(pos);
            const uint64_t propertyCount = Field(pos + fieldSize);
            const uint64_t propertyBytes = Field(pos + 2 * fieldSize);
            const size_t nameLength = m_data[pos + 3 * fieldSize];
            if (endOffset == 0)
                break;
            const size_t nameStart = pos + recordHeader;
            const uint64_t propertiesStart = uint64_t(nameStart) + nameLength;
            if (endOffset > end || propertiesStart > endOffset ||
                propertyBytes > endOffset - propertiesStart)
                return R::Error("the record at byte " + std::to_string(pos) +
                                " passes the end of its parent");
            if (propertyCount > propertyBytes)
                return R::Error("the record at byte " + std::to_string(pos) + " claims " +
                                std::to_string(propertyCount) + " properties in " +
                                std::to_string(propertyBytes) + " bytes");
            Node node;
            node.name.assign(reinterpret_cast<const char*>(m_data + nameStart), nameLength);
            const size_t childrenStart = size_t(propertiesStart + propertyBytes);
            auto properties =
                Properties(size_t(propertiesStart), childrenStart, size_t(propertyCount));
            if (!properties)
                return R::Error(properties.Reason());
            node.properties = std::move(properties.Value());
            if (childrenStart < endOffset)
            {
                auto children = List(childrenStart, size_t(endOffset), depth + 1);
                if (!children)
                    return children;
                node.children = std::move(children.Value());
            }
            nodes.push_back(std::move(node));
            pos = size_t(endOffset);
        }
        return nodes;
    }

private:
    uint64_t Field(size_t pos) const
    {
        return m_wide ? Load<uint64_t>(m_data + pos) : Load<uint32_t>(m_data + pos);
    }

    Ve::Result<std::vector<Property>> Properties(size_t pos, size_t end, size_t count) const
    {
        using R = Ve::Result<std::vector<Property>>;
        std::vector<Property> out;
        out.reserve(count);
        const auto fail = [&](const char* what)
        { return R::Error(std::string(what) + " at byte " + std::to_string(pos)); };
        for (size_t i = 0; i < count; ++i)
        {
            if (pos >= end)
                return fail("a property passes the end of its record");
            Property p;
            p.type = char(m_data[pos++]);
            size_t length = 0;
            switch (p.type)
            {
            case 'C':
                length = 1;
                break;
            case 'Y':
                length = 2;
                break;
            case 'I':
            case 'F':
                length = 4;
                break;
            case 'D':
            case 'L':
                length = 8;
                break;
            case 'S':
            case 'R':
                if (end - pos < 4)
                    return fail("a property passes the end of its record");
                length = Load<uint32_t>(m_data + pos);
                pos += 4;
                break;
            case 'f':
            case 'd':
            case 'l':
            case 'i':
            case 'b':
            case 'c':
                if (end - pos < 12)
                    return fail("an array passes the end of its record");
                p.count = Load<uint32_t>(m_data + pos);
                p.encoding = Load<uint32_t>(m_data + pos + 4);
                length = Load<uint32_t>(m_data + pos + 8);
                pos += 12;
                break;
            default:
                return fail("a property of unknown type");
            }
            if (end - pos < length)
                return fail("a property passes the end of its record");
            p.data = m_data + pos;
            p.size = length;
            pos += length;
            out.push_back(p);
        }
        return out;
    }

    const uint8_t* m_data;
    bool m_wide;
};

size_t ElementSize(char type)
{
    switch (type)
    {
    case 'd':
    case 'l':
        return 8;
    case 'f':
    case 'i':
        return 4;
    case 'b':
    case 'c':
        return 1;
    default:
        return 0;
    }
}

// The array's elements as stored, inflated when deflated.
Ve::Result<std::vector<uint8_t>> ArrayBytes(const Property& p)
{
    using R = Ve::Result<std::vector<uint8_t>>;
    const size_t element = ElementSize(p.type);
    const uint64_t bytes = uint64_t(p.count) * element;
    if (bytes > kLargestArrayBytes)
        return R::Error("an array of " + std::to_string(p.count) + " elements is too large");
    if (p.encoding == 0)
    {
        if (bytes != p.size)
            return R::Error("an array of " + std::to_string(p.count) + " elements holds " +
                            std::to_string(p.size) + " bytes");
        return std::vector<uint8_t>(p.data, p.data + p.size);
    }
    if (p.encoding != 1)
        return R::Error("an array is stored in unknown encoding " + std::to_string(p.encoding));
    if (bytes == 0)
        return std::vector<uint8_t>();
    if (bytes > uint64_t(p.size) * kDeflateRatio + 64)
        return R::Error("a compressed array of " + std::to_string(p.size) + " bytes claims " +
                        std::to_string(p.count) + " elements");
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return R::Error("the inflater cannot start");
    stream.next_in = const_cast<Bytef*>(p.data);
    stream.avail_in = uInt(p.size);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced != out.size())
        return R::Error("a compressed array does not inflate to its " + std::to_string(p.count) +
                        " elements");
    return out;
}

template <typename Stored, typename Out> void Convert(const std::vector<uint8_t>& bytes, Out& out)
{
    out.resize(bytes.size() / sizeof(Stored));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = typename Out::value_type(Load<Stored>(bytes.data() + i * sizeof(Stored)));
}
} // namespace

const Node* Node::Child(std::string_view childName) const
{
    for (const Node& child : children)
        if (child.name == childName)
            return &child;
    return nullptr;
}

std::string_view Node::String(size_t property) const
{
    if (property >= properties.size() || properties[property].type != 'S')
        return {};
    const Property& p = properties[property];
    return {reinterpret_cast<const char*>(p.data), p.size};
}

int64_t Node::Integer(size_t property, int64_t fallback) const
{
    if (property >= properties.size())
        return fallback;
    const Property& p = properties[property];
    switch (p.type)
    {
    case 'C':
        return p.data[0];
    case 'Y':
        return Load<int16_t>(p.data);
    case 'I':
        return Load<int32_t>(p.data);
    case 'L':
        return Load<int64_t>(p.data);
    default:
        return fallback;
    }
}

double Node::Number(size_t property, double fallback) const
{
    if (property >= properties.size())
        return fallback;
    const Property& p = properties[property];
    if (p.type == 'D')
        return Load<double>(p.data);
    if (p.type == 'F')
        return double(Load<float>(p.data));
    return double(Integer(property, int64_t(fallback)));
}

Ve::Result<std::vector<Node>> ParseBinary(const uint8_t* data, size_t size)
{
    using R = Ve::Result<std::vector<Node>>;
    if (size < kHeaderSize || std::memcmp(data, kMagic, sizeof(kMagic)) != 0)
        return R::Error("it is not a binary FBX file");
    const uint32_t version = Load<uint32_t>(data + sizeof(kMagic) + 2);
    const Parser parser(data, version >= 7500);
    return parser.List(kHeaderSize, size, 0);
}

Ve::Result<std::vector<double>> Doubles(const Property& property)
{
    using R = Ve::Result<std::vector<double>>;
    if (property.type != 'd' && property.type != 'f')
        return R::Error("an array of numbers is of type '" + std::string(1, property.type) + "'");
    auto bytes = ArrayBytes(property);
    if (!bytes)
        return R::Error(bytes.Reason());
    std::vector<double> out;
    if (property.type == 'd')
        Convert<double>(bytes.Value(), out);
    else
        Convert<float>(bytes.Value(), out);
    return out;
}

Ve::Result<std::vector<int32_t>> Integers(const Property& property)
{
    using R = Ve::Result<std::vector<int32_t>>;
    if (property.type != 'i' && property.type != 'l')
        return R::Error("an array of indices is of type '" + std::string(1, property.type) + "'");
    auto bytes = ArrayBytes(property);
    if (!bytes)
        return R::Error(bytes.Reason());
    std::vector<int32_t> out;
    if (property.type == 'i')
    {
        Convert<int32_t>(bytes.Value(), out);
        return out;
    }
    std::vector<int64_t> wide;
    Convert<int64_t>(bytes.Value(), wide);
    out.resize(wide.size());
    for (size_t i = 0; i < wide.size(); ++i)
    {
        if (wide[i] < INT32_MIN || wide[i] > INT32_MAX)
            return R::Error("an index array holds " + std::to_string(wide[i]));
        out[i] = int32_t(wide[i]);
    }
    return out;
}
} // namespace Platform::Fbx
