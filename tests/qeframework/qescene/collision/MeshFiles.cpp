#include "MeshFiles.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <tiny_obj_loader.h>

namespace VeTest
{
TriangleMesh ReadObj(const std::filesystem::path& path)
{
    TriangleMesh mesh;
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    if (!reader.ParseFromFile(path.string(), config))
        return mesh;
    mesh.positions = reader.GetAttrib().vertices;
    for (const tinyobj::shape_t& shape : reader.GetShapes())
    {
        for (const tinyobj::index_t& index : shape.mesh.indices)
            mesh.indices.push_back(index.vertex_index);
    }
    return mesh;
}

namespace
{
size_t TypeSize(const std::string& type)
{
    static const std::map<std::string, size_t> sizes = {
        {"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
        {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
        {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    const auto found = sizes.find(type);
    return found == sizes.end() ? 0 : found->second;
}

double ReadBinary(const char*& p, const std::string& type)
{
    const size_t size = TypeSize(type);
    double value = 0.0;
    if (type == "float" || type == "float32")
    {
        float f;
        std::memcpy(&f, p, 4);
        value = f;
    }
    else if (type == "double" || type == "float64")
        std::memcpy(&value, p, 8);
    else if (size == 1)
        value = (type == "char" || type == "int8") ? double(int8_t(*p)) : double(uint8_t(*p));
    else if (size == 2)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        value = (type == "short" || type == "int16") ? double(int16_t(v)) : double(v);
    }
    else
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        value = (type == "int" || type == "int32") ? double(int32_t(v)) : double(v);
    }
    p += size;
    return value;
}

void AddFan(TriangleMesh& mesh, const std::vector<int32_t>& polygon)
{
    for (size_t i = 2; i < polygon.size(); ++i)
        mesh.indices.insert(mesh.indices.end(), {polygon[0], polygon[i - 1], polygon[i]});
}
} // namespace

TriangleMesh ReadPly(const std::filesystem::path& path)
{
    TriangleMesh mesh;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    std::string format;
    struct Property
    {
        std::string name, type, countType;
        bool list = false;
    };
    struct Element
    {
        std::string name;
        size_t count = 0;
        std::vector<Property> properties;
    };
    std::vector<Element> elements;
    while (std::getline(file, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "format")
            words >> format;
        else if (word == "element")
        {
            Element element;
            words >> element.name >> element.count;
            elements.push_back(element);
        }
        else if (word == "property" && !elements.empty())
        {
            Property property;
            words >> property.type;
            if (property.type == "list")
            {
                property.list = true;
                words >> property.countType >> property.type;
            }
            words >> property.name;
            elements.back().properties.push_back(property);
        }
        else if (word == "end_header")
            break;
    }
    const bool ascii = format == "ascii";
    std::string rest((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream text(rest);
    const char* p = rest.data();
    const char* end = rest.data() + rest.size();
    for (const Element& element : elements)
    {
        for (size_t i = 0; i < element.count; ++i)
        {
            glm::vec3 position(0.0f);
            std::vector<int32_t> polygon;
            for (const Property& property : element.properties)
            {
                if (property.list)
                {
                    double count = 0;
                    if (ascii)
                        text >> count;
                    else if (p + TypeSize(property.countType) <= end)
                        count = ReadBinary(p, property.countType);
                    for (int k = 0; k < int(count); ++k)
                    {
                        double value = 0;
                        if (ascii)
                            text >> value;
                        else if (p + TypeSize(property.type) <= end)
                            value = ReadBinary(p, property.type);
                        polygon.push_back(int32_t(value));
                    }
                    continue;
                }
                double value = 0;
                if (ascii)
                    text >> value;
                else if (p + TypeSize(property.type) <= end)
                    value = ReadBinary(p, property.type);
                if (property.name == "x")
                    position.x = float(value);
                else if (property.name == "y")
                    position.y = float(value);
                else if (property.name == "z")
                    position.z = float(value);
            }
            if (element.name == "vertex")
                mesh.AddVertex(position);
            else if (element.name == "face")
                AddFan(mesh, polygon);
        }
    }
    return mesh;
}

TriangleMesh ReadStl(const std::filesystem::path& path)
{
    TriangleMesh mesh;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    uint32_t count = 0;
    if (bytes.size() >= 84)
        std::memcpy(&count, bytes.data() + 80, 4);
    if (bytes.size() >= 84 && bytes.size() == 84 + size_t(count) * 50)
    {
        for (uint32_t t = 0; t < count; ++t)
        {
            const char* facet = bytes.data() + 84 + size_t(t) * 50 + 12;
            for (int k = 0; k < 3; ++k)
            {
                float v[3];
                std::memcpy(v, facet + 12 * k, 12);
                mesh.indices.push_back(mesh.AddVertex(glm::vec3(v[0], v[1], v[2])));
            }
        }
        return mesh;
    }
    std::istringstream text(bytes);
    std::string word;
    while (text >> word)
    {
        if (word == "vertex")
        {
            glm::vec3 v;
            text >> v.x >> v.y >> v.z;
            mesh.indices.push_back(mesh.AddVertex(v));
        }
    }
    mesh.indices.resize(mesh.indices.size() / 3 * 3);
    return mesh;
}

TriangleMesh ReadMeshFile(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = char(std::tolower(c));
    if (extension == ".obj")
        return ReadObj(path);
    if (extension == ".ply")
        return ReadPly(path);
    if (extension == ".stl")
        return ReadStl(path);
    return {};
}
} // namespace VeTest
