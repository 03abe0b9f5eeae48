#include "BdaeWriter.h"

#include "PvrWriter.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace BdaeWriter
{
namespace
{
class Out
{
public:
    void Int(int32_t value) { Raw(&value, 4); }
    void Float(float value) { Raw(&value, 4); }
    void String(const std::string& text)
    {
        Int(int32_t(text.size()));
        Raw(text.data(), text.size());
    }
    void Raw(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    std::vector<uint8_t> m_bytes;
};

// The order in which the loader fills channels from the records it reads.
constexpr int kChannelOrder[10] = {1, 2, 0, 9, 5, 6, 4, 3, 8, 7};

void WriteNode(std::ostringstream& xml, const Node& node, int indent)
{
    const std::string pad(size_t(indent) * 2, ' ');
    xml << pad << "<node";
    if (node.name)
        xml << " name=\"" << *node.name << "\"";
    xml << ">\n";
    if (node.matrix)
    {
        xml << pad << "  <matrix>";
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                xml << (*node.matrix)[column][row] << (row == 3 && column == 3 ? "" : " ");
        xml << "</matrix>\n";
    }
    if (node.translate)
        xml << pad << "  <translate>" << node.translate->x << " " << node.translate->y << " "
            << node.translate->z << "</translate>\n";
    if (node.rotate)
        xml << pad << "  <rotate>" << node.rotate->x << " " << node.rotate->y << " "
            << node.rotate->z << " " << node.rotate->w << "</rotate>\n";
    if (node.scale)
        xml << pad << "  <scale>" << node.scale->x << " " << node.scale->y << " " << node.scale->z
            << "</scale>\n";
    if (!node.geometry.empty())
    {
        xml << pad << "  <instance_geometry url=\"#" << node.geometry << "\">\n";
        if (!node.bind.empty())
        {
            xml << pad << "    <bind_material><technique_common>\n";
            for (const auto& [symbol, target] : node.bind)
                xml << pad << "      <instance_material symbol=\"" << symbol << "\" target=\"#"
                    << target << "\"/>\n";
            xml << pad << "    </technique_common></bind_material>\n";
        }
        xml << pad << "  </instance_geometry>\n";
    }
    for (const Node& child : node.children)
        WriteNode(xml, child, indent + 1);
    xml << pad << "</node>\n";
}
} // namespace

std::string Collada(const std::vector<Node>& nodes)
{
    std::ostringstream xml;
    xml.imbue(std::locale::classic());
    xml.precision(9);
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
        << "  <library_visual_scenes>\n    <visual_scene id=\"Scene\" name=\"Scene\">\n";
    for (const Node& node : nodes)
        WriteNode(xml, node, 3);
    xml << "    </visual_scene>\n  </library_visual_scenes>\n"
        << "  <scene><instance_visual_scene url=\"#Scene\"/></scene>\n</COLLADA>\n";
    return xml.str();
}

Ve::Result<std::vector<uint8_t>> Encode(const Model& model)
{
    using R = Ve::Result<std::vector<uint8_t>>;
    Out out;
    out.Int(int32_t(model.strings.size()));
    for (const auto& [key, value] : model.strings)
    {
        out.String(key);
        out.String(value);
    }
    out.Int(int32_t(model.materials.size()));
    for (const MaterialDescription& material : model.materials)
    {
        out.String(material.key);
        for (int number : kChannelOrder)
        {
            const Channel& channel = material.channels[size_t(number)];
            for (int k = 0; k < 4; ++k)
                out.Float(channel.color[k]);
            out.Float(channel.scalar);
            out.String(channel.texture);
            out.Int(channel.kind);
        }
        out.Int(material.leading);
    }
    out.Int(int32_t(model.materialKeys.size()));
    for (const auto& [id, key] : model.materialKeys)
    {
        out.String(id);
        out.String(key);
    }
    out.Int(int32_t(model.geometries.size()));
    for (const Geometry& geometry : model.geometries)
    {
        out.String(geometry.id);
        out.Int(int32_t(geometry.parts.size()));
        for (const MeshPart& part : geometry.parts)
        {
            if (part.vertices.size() != size_t(part.vertexCount) * size_t(part.vertexStride))
                return R::Error("part of '" + geometry.id + "': vertex bytes do not match");
            const bool wide = part.indices.size() >= 65536;
            for (uint32_t index : part.indices)
            {
                if (index >= uint32_t(part.vertexCount) || (!wide && index > 0xFFFF))
                    return R::Error("part of '" + geometry.id + "': index " +
                                    std::to_string(index) + " cannot be stored");
            }
            for (int32_t value :
                 {part.positionOffset, part.alphaOffset, part.colorOffset, part.normalOffset,
                  part.uvOffset, part.uv2Offset, part.vertexCount, int32_t(part.indices.size()),
                  part.vertexStride})
                out.Int(value);
            for (uint32_t index : part.indices)
            {
                if (wide)
                    out.Raw(&index, 4);
                else
                {
                    const uint16_t narrow = uint16_t(index);
                    out.Raw(&narrow, 2);
                }
            }
            out.Raw(part.vertices.data(), part.vertices.size());
            out.String(part.symbol);
        }
    }
    out.String(model.collada);
    return std::move(out.m_bytes);
}

Ve::Status WriteFile(const std::filesystem::path& path, const Model& model)
{
    Ve::Result<std::vector<uint8_t>> bytes = Encode(model);
    if (!bytes)
        return bytes.GetStatus();
    return PvrWriter::WriteFile(path, *bytes);
}

MeshPart MakePart(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals,
                  const std::vector<glm::vec2>& uvs, const std::vector<uint32_t>& indices,
                  const std::string& symbol)
{
    MeshPart part;
    part.positionOffset = 0;
    part.normalOffset = 12;
    part.uvOffset = 16;
    part.vertexStride = 24;
    part.vertexCount = int32_t(positions.size());
    part.vertices.resize(positions.size() * 24, 0);
    for (size_t i = 0; i < positions.size(); ++i)
    {
        uint8_t* vertex = part.vertices.data() + 24 * i;
        std::memcpy(vertex, &positions[i], 12);
        const glm::vec3 n = i < normals.size() ? normals[i] : glm::vec3(0.0f, 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k)
            vertex[12 + k] = uint8_t(int8_t(std::lround(glm::clamp(n[k], -1.0f, 1.0f) * 127.0f)));
        const glm::vec2 uv = i < uvs.size() ? uvs[i] : glm::vec2(0.0f);
        std::memcpy(vertex + 16, &uv, 8);
    }
    part.indices = indices;
    part.symbol = symbol;
    return part;
}

MeshPart UvSphere(float radius, int slices, int stacks, const std::string& symbol)
{
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<uint32_t> indices;
    const float pi = 3.14159265358979f;
    for (int stack = 0; stack <= stacks; ++stack)
    {
        const float theta = pi * float(stack) / float(stacks);
        for (int slice = 0; slice <= slices; ++slice)
        {
            const float phi = 2.0f * pi * float(slice) / float(slices);
            const glm::vec3 n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                              std::cos(theta));
            positions.push_back(n * radius);
            normals.push_back(n);
            uvs.emplace_back(float(slice) / float(slices), float(stack) / float(stacks));
        }
    }
    const uint32_t row = uint32_t(slices + 1);
    for (int stack = 0; stack < stacks; ++stack)
    {
        for (int slice = 0; slice < slices; ++slice)
        {
            const uint32_t a = uint32_t(stack) * row + uint32_t(slice);
            const uint32_t b = a + row;
            if (stack != 0)
                indices.insert(indices.end(), {a, b, a + 1});
            if (stack != stacks - 1)
                indices.insert(indices.end(), {a + 1, b, b + 1});
        }
    }
    return MakePart(positions, normals, uvs, indices, symbol);
}

MeshPart Box(const glm::vec3& h, const std::string& symbol)
{
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<uint32_t> indices;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float side : {-1.0f, 1.0f})
        {
            glm::vec3 normal(0.0f);
            normal[axis] = side;
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            const uint32_t base = uint32_t(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners)
            {
                glm::vec3 p(0.0f);
                p[axis] = side * h[axis];
                p[u] = corner[0] * h[u];
                p[v] = corner[1] * h[v];
                positions.push_back(p);
                normals.push_back(normal);
                uvs.emplace_back(corner[0] * 0.5f + 0.5f, corner[1] * 0.5f + 0.5f);
            }
            // Counter-clockwise seen from outside.
            if (side > 0)
                indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else
                indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    }
    return MakePart(positions, normals, uvs, indices, symbol);
}
} // namespace BdaeWriter
