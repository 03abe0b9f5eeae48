#include "platform/FbxScene.h"

#include "platform/detail/FbxNodes.h"

#include <string_view>
#include <unordered_map>

namespace Platform
{
namespace
{
using Fbx::Node;

// An object's name: its second property up to the "\0\1" before its class.
std::string ObjectName(const Node& object)
{
    const std::string_view full = object.String(1);
    return std::string(full.substr(0, full.find('\0')));
}

const Fbx::Property* FirstProperty(const Node* node)
{
    return node && !node->properties.empty() ? &node->properties[0] : nullptr;
}

std::string_view ChildString(const Node& node, std::string_view child)
{
    const Node* found = node.Child(child);
    return found ? found->String(0) : std::string_view();
}

// The objects of the file by identifier, and each object's connected children in the
// order the connections list them.
struct Links
{
    struct Link
    {
        int64_t child;
        std::string_view property;
    };
    std::unordered_map<int64_t, const Node*> objects;
    std::unordered_map<int64_t, std::vector<Link>> children;

    // The children of parent that are objects of that record name (and, when given, were
    // connected to that property of the parent).
    std::vector<std::pair<int64_t, const Node*>> Children(int64_t parent, std::string_view kind,
                                                          std::string_view property = {}) const
    {
        std::vector<std::pair<int64_t, const Node*>> out;
        const auto found = children.find(parent);
        if (found == children.end())
            return out;
        for (const Link& link : found->second)
        {
            const auto object = objects.find(link.child);
            if (object != objects.end() && object->second->name == kind &&
                (property.empty() || link.property == property))
                out.emplace_back(link.child, object->second);
        }
        return out;
    }
};

// Where a layer's values are found for a corner: which slot of the mapping it reads.
enum class Mapping
{
    PerCorner,
    PerControlPoint,
    PerPolygon,
    Single,
    Unknown
};

Mapping MappingOf(std::string_view name)
{
    if (name == "ByPolygonVertex")
        return Mapping::PerCorner;
    if (name == "ByVertice" || name == "ByVertex" || name == "ByControlPoint")
        return Mapping::PerControlPoint;
    if (name == "ByPolygon")
        return Mapping::PerPolygon;
    if (name == "AllSame")
        return Mapping::Single;
    return Mapping::Unknown;
}

int64_t Slot(Mapping mapping, int64_t corner, int64_t controlPoint, int64_t polygon)
{
    switch (mapping)
    {
    case Mapping::PerCorner:
        return corner;
    case Mapping::PerControlPoint:
        return controlPoint;
    case Mapping::PerPolygon:
        return polygon;
    default:
        return 0;
    }
}

// The first texture-coordinate layer of a geometry, resolved to one coordinate per slot.
struct UvLayer
{
    Mapping mapping = Mapping::Unknown;
    std::vector<double> uvs;
    std::vector<int32_t> indices; // empty when the layer is read directly
};

Ve::Result<UvLayer> ReadUvLayer(const Node& geometry)
{
    using R = Ve::Result<UvLayer>;
    UvLayer layer;
    const Node* node = geometry.Child("LayerElementUV");
    const Fbx::Property* uv = node ? FirstProperty(node->Child("UV")) : nullptr;
    if (!uv)
        return layer;
    layer.mapping = MappingOf(ChildString(*node, "MappingInformationType"));
    if (layer.mapping == Mapping::Unknown)
        return layer;
    auto uvs = Fbx::Doubles(*uv);
    if (!uvs)
        return R::Error("texture coordinates: " + uvs.Reason());
    if (uvs.Value().size() % 2 != 0)
        return R::Error("texture coordinates are not pairs");
    layer.uvs = std::move(uvs.Value());
    const std::string_view reference = ChildString(*node, "ReferenceInformationType");
    if (reference == "IndexToDirect" || reference == "Index")
    {
        const Fbx::Property* index = FirstProperty(node->Child("UVIndex"));
        if (!index)
            return R::Error("texture coordinates are indexed without an index");
        auto indices = Fbx::Integers(*index);
        if (!indices)
            return R::Error("texture coordinate indices: " + indices.Reason());
        layer.indices = std::move(indices.Value());
    }
    return layer;
}

// The material number of each polygon: one for all, one per polygon, or 0 without a layer.
struct MaterialLayer
{
    Mapping mapping = Mapping::Single;
    std::vector<int32_t> materials;

    int32_t Of(int64_t polygon) const
    {
        if (materials.empty())
            return 0;
        if (mapping != Mapping::PerPolygon)
            return materials[0];
        return size_t(polygon) < materials.size() ? materials[size_t(polygon)] : -1;
    }
};

Ve::Result<MaterialLayer> ReadMaterialLayer(const Node& geometry)
{
    MaterialLayer layer;
    const Node* node = geometry.Child("LayerElementMaterial");
    const Fbx::Property* materials = node ? FirstProperty(node->Child("Materials")) : nullptr;
    if (!materials)
        return layer;
    layer.mapping = MappingOf(ChildString(*node, "MappingInformationType"));
    auto numbers = Fbx::Integers(*materials);
    if (!numbers)
        return Ve::Result<MaterialLayer>::Error("materials: " + numbers.Reason());
    layer.materials = std::move(numbers.Value());
    return layer;
}

struct CornerKey
{
    int32_t controlPoint;
    int32_t uv;
    int32_t material;
    bool operator==(const CornerKey& o) const
    {
        return controlPoint == o.controlPoint && uv == o.uv && material == o.material;
    }
};

struct CornerKeyHash
{
    size_t operator()(const CornerKey& k) const
    {
        uint64_t h = uint64_t(uint32_t(k.controlPoint)) * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t(uint32_t(k.uv)) + 0x7F4A7C15ull + (h << 6) + (h >> 2));
        h ^= (uint64_t(uint32_t(k.material)) + 0x9E3779B9ull + (h << 6) + (h >> 2));
        return size_t(h);
    }
};

Ve::Result<FbxGeometry> ReadGeometry(const Node& node)
{
    using R = Ve::Result<FbxGeometry>;
    FbxGeometry out;
    std::vector<double> points;
    if (const Fbx::Property* vertices = FirstProperty(node.Child("Vertices")))
    {
        auto read = Fbx::Doubles(*vertices);
        if (!read)
            return R::Error("vertices: " + read.Reason());
        points = std::move(read.Value());
    }
    if (points.size() % 3 != 0)
        return R::Error("the vertices are not triples");
    const int64_t controlPoints = int64_t(points.size() / 3);
    std::vector<int32_t> polygons;
    if (const Fbx::Property* indices = FirstProperty(node.Child("PolygonVertexIndex")))
    {
        auto read = Fbx::Integers(*indices);
        if (!read)
            return R::Error("polygons: " + read.Reason());
        polygons = std::move(read.Value());
    }
    auto uvLayer = ReadUvLayer(node);
    if (!uvLayer)
        return R::Error(uvLayer.Reason());
    const UvLayer& uv = uvLayer.Value();
    const bool hasUvs = !uv.uvs.empty();
    auto materialLayer = ReadMaterialLayer(node);
    if (!materialLayer)
        return R::Error(materialLayer.Reason());

    std::unordered_map<CornerKey, int32_t, CornerKeyHash> vertexOf;
    std::vector<int32_t> polygon;
    int64_t polygonIndex = 0;
    const auto closePolygon = [&]
    {
        for (size_t c = 1; c + 1 < polygon.size(); ++c)
        {
            out.indices.push_back(polygon[0]);
            out.indices.push_back(polygon[c]);
            out.indices.push_back(-(polygon[c + 1] + 1));
            out.triangleMaterials.push_back(materialLayer.Value().Of(polygonIndex));
        }
        polygon.clear();
        ++polygonIndex;
    };
    for (size_t corner = 0; corner < polygons.size(); ++corner)
    {
        const bool last = polygons[corner] < 0;
        const int64_t point = last ? -int64_t(polygons[corner]) - 1 : polygons[corner];
        if (point >= controlPoints)
            return R::Error("polygon corner " + std::to_string(corner) + " names vertex " +
                            std::to_string(point) + " of " + std::to_string(controlPoints));
        int64_t uvNumber = -1;
        if (hasUvs)
        {
            uvNumber = Slot(uv.mapping, int64_t(corner), point, polygonIndex);
            if (!uv.indices.empty())
            {
                if (uvNumber >= int64_t(uv.indices.size()))
                    return R::Error("corner " + std::to_string(corner) +
                                    " has no texture coordinate index");
                uvNumber = uv.indices[size_t(uvNumber)];
            }
            if (uvNumber < 0 || uvNumber >= int64_t(uv.uvs.size() / 2))
                return R::Error("corner " + std::to_string(corner) + " names texture coordinate " +
                                std::to_string(uvNumber) + " of " +
                                std::to_string(uv.uvs.size() / 2));
        }
        const CornerKey key{int32_t(point), int32_t(uvNumber),
                            materialLayer.Value().Of(polygonIndex)};
        const auto [found, added] = vertexOf.emplace(key, int32_t(out.VertexCount()));
        if (added)
        {
            out.positions.insert(out.positions.end(), points.begin() + point * 3,
                                 points.begin() + point * 3 + 3);
            if (hasUvs)
                out.uvs.insert(out.uvs.end(), uv.uvs.begin() + uvNumber * 2,
                               uv.uvs.begin() + uvNumber * 2 + 2);
        }
        polygon.push_back(found->second);
        if (last)
            closePolygon();
    }
    // A list that stops without its last marker still ends its polygon.
    if (!polygon.empty())
        closePolygon();
    return out;
}

std::shared_ptr<const FbxTexture> ReadTexture(const Links& links, int64_t id, const Node& node)
{
    auto texture = std::make_shared<FbxTexture>();
    texture->fileName = std::string(ChildString(node, "FileName"));
    texture->relativeFileName = std::string(ChildString(node, "RelativeFilename"));
    for (const auto& [videoId, video] : links.Children(id, "Video"))
    {
        const Node* content = video->Child("Content");
        if (!content || content->properties.empty())
            continue;
        const Fbx::Property& bytes = content->properties[0];
        if (bytes.type != 'R' && bytes.type != 'S')
            continue;
        texture->content.assign(bytes.data, bytes.data + bytes.size);
        if (!texture->content.empty())
            break;
    }
    return texture;
}

std::shared_ptr<const FbxMaterial> ReadMaterial(const Links& links, int64_t id, const Node& node)
{
    auto material = std::make_shared<FbxMaterial>();
    material->name = ObjectName(node);
    const auto textures = links.Children(id, "Texture", "DiffuseColor");
    if (!textures.empty())
        material->diffuse = ReadTexture(links, textures.front().first, *textures.front().second);
    return material;
}
} // namespace

Ve::Result<FbxScene> FbxScene::Load(const uint8_t* data, size_t size)
{
    using R = Ve::Result<FbxScene>;
    auto parsed = Fbx::ParseBinary(data, size);
    if (!parsed)
        return R::Error(parsed.Reason());
    const Node* objects = nullptr;
    const Node* connections = nullptr;
    for (const Node& node : parsed.Value())
    {
        if (node.name == "Objects" && !objects)
            objects = &node;
        else if (node.name == "Connections" && !connections)
            connections = &node;
    }
    FbxScene scene;
    if (!objects)
        return scene;

    Links links;
    for (const Node& object : objects->children)
        links.objects.emplace(object.Integer(0, 0), &object);
    if (connections)
        for (const Node& c : connections->children)
            if (c.name == "C" && (c.String(0) == "OO" || c.String(0) == "OP"))
                links.children[c.Integer(2, 0)].push_back({c.Integer(1, 0), c.String(3)});

    std::unordered_map<int64_t, std::shared_ptr<const FbxMaterial>> materials;
    std::unordered_map<int64_t, std::shared_ptr<const FbxGeometry>> geometries;
    for (const Node& model : objects->children)
    {
        if (model.name != "Model" || model.String(2) != "Mesh")
            continue;
        const int64_t id = model.Integer(0, 0);
        const auto placed = links.Children(id, "Geometry");
        if (placed.empty())
            continue;
        FbxMesh mesh;
        mesh.name = ObjectName(model);
        auto& geometry = geometries[placed.front().first];
        if (!geometry)
        {
            auto read = ReadGeometry(*placed.front().second);
            if (!read)
                return R::Error("mesh " + mesh.name + ": " + read.Reason());
            geometry = std::make_shared<const FbxGeometry>(std::move(read.Value()));
        }
        mesh.geometry = geometry;
        for (const auto& [materialId, node] : links.Children(id, "Material"))
        {
            auto& material = materials[materialId];
            if (!material)
                material = ReadMaterial(links, materialId, *node);
            mesh.materials.push_back(material);
        }
        scene.m_meshes.push_back(std::move(mesh));
    }
    return scene;
}
} // namespace Platform
