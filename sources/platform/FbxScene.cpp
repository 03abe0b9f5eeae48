#include "platform/FbxScene.h"

#include "platform/detail/FbxNodes.h"

#include <cmath>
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

// ---- Placement of the models ----

using Vector3 = std::array<double, 3>;

// A value of an object's "Properties70" by name, or null.
const Node* PropertyOf(const Node& object, std::string_view name)
{
    const Node* table = object.Child("Properties70");
    if (!table)
        return nullptr;
    for (const Node& p : table->children)
        if (p.name == "P" && p.String(0) == name)
            return &p;
    return nullptr;
}

Vector3 VectorOf(const Node& object, std::string_view name, const Vector3& fallback)
{
    const Node* p = PropertyOf(object, name);
    if (!p)
        return fallback;
    Vector3 out = fallback;
    for (size_t a = 0; a < 3; ++a)
    {
        const double value = p->Number(4 + a, fallback[a]);
        out[a] = std::isfinite(value) ? value : fallback[a];
    }
    return out;
}

FbxMatrix Multiply(const FbxMatrix& a, const FbxMatrix& b)
{
    FbxMatrix out{};
    for (size_t column = 0; column < 4; ++column)
        for (size_t row = 0; row < 4; ++row)
        {
            double sum = 0.0;
            for (size_t k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
    return out;
}

FbxMatrix Translation(const Vector3& t, double sign = 1.0)
{
    FbxMatrix m = kFbxIdentity;
    for (size_t a = 0; a < 3; ++a)
        m[12 + a] = sign * t[a];
    return m;
}

FbxMatrix Scaling(const Vector3& s)
{
    FbxMatrix m = kFbxIdentity;
    for (size_t a = 0; a < 3; ++a)
        m[a * 5] = s[a];
    return m;
}

// A rotation of `degrees` about one axis (0 x, 1 y, 2 z).
FbxMatrix AxisRotation(size_t axis, double degrees)
{
    const double r = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const size_t u = (axis + 1) % 3, v = (axis + 2) % 3;
    FbxMatrix m = kFbxIdentity;
    m[u * 4 + u] = c;
    m[v * 4 + v] = c;
    m[u * 4 + v] = s;
    m[v * 4 + u] = -s;
    return m;
}

// Euler angles in degrees, turned about the axes in the order the file names (0 XYZ: x
// first), the order's number as the file's "RotationOrder" gives it.
FbxMatrix EulerRotation(const Vector3& degrees, int64_t order)
{
    static constexpr size_t kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0},
                                             {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const size_t* axes = kOrders[order >= 0 && order < 6 ? order : 0];
    FbxMatrix m = kFbxIdentity;
    for (size_t k = 0; k < 3; ++k)
        m = Multiply(AxisRotation(axes[k], degrees[axes[k]]), m);
    return m;
}

FbxMatrix Transposed(const FbxMatrix& m)
{
    FbxMatrix out{};
    for (size_t column = 0; column < 4; ++column)
        for (size_t row = 0; row < 4; ++row)
            out[column * 4 + row] = m[row * 4 + column];
    return out;
}

// A model's own transform relative to its parent: translation, rotation about its pivot
// between its pre- and post-rotations, scaling about its pivot, with their offsets.
FbxMatrix LocalTransform(const Node& model)
{
    const Vector3 zero{0, 0, 0}, one{1, 1, 1};
    const Node* orderProperty = PropertyOf(model, "RotationOrder");
    const int64_t order = orderProperty ? orderProperty->Integer(4, 0) : 0;
    const Vector3 pivot = VectorOf(model, "RotationPivot", zero);
    const Vector3 scalingPivot = VectorOf(model, "ScalingPivot", zero);
    FbxMatrix m = Translation(VectorOf(model, "Lcl Translation", zero));
    m = Multiply(m, Translation(VectorOf(model, "RotationOffset", zero)));
    m = Multiply(m, Translation(pivot));
    m = Multiply(m, EulerRotation(VectorOf(model, "PreRotation", zero), 0));
    m = Multiply(m, EulerRotation(VectorOf(model, "Lcl Rotation", zero), order));
    m = Multiply(m, Transposed(EulerRotation(VectorOf(model, "PostRotation", zero), 0)));
    m = Multiply(m, Translation(pivot, -1.0));
    m = Multiply(m, Translation(VectorOf(model, "ScalingOffset", zero)));
    m = Multiply(m, Translation(scalingPivot));
    m = Multiply(m, Scaling(VectorOf(model, "Lcl Scaling", one)));
    return Multiply(m, Translation(scalingPivot, -1.0));
}

// The offset of a model's geometry alone, which its children do not inherit.
FbxMatrix GeometricTransform(const Node& model)
{
    const Vector3 zero{0, 0, 0}, one{1, 1, 1};
    FbxMatrix m = Translation(VectorOf(model, "GeometricTranslation", zero));
    m = Multiply(m, EulerRotation(VectorOf(model, "GeometricRotation", zero), 0));
    return Multiply(m, Scaling(VectorOf(model, "GeometricScaling", one)));
}

// A model's transform in the scene: its parents' from the root down, then its own. The
// walk up stops at a model met before, so that a file whose parents form a cycle still
// ends.
FbxMatrix SceneTransform(const Links& links, const std::unordered_map<int64_t, int64_t>& parentOf,
                         int64_t id)
{
    std::vector<const Node*> chain;
    std::unordered_map<int64_t, bool> seen;
    for (int64_t at = id; !seen[at];)
    {
        seen[at] = true;
        const auto object = links.objects.find(at);
        if (object == links.objects.end() || object->second->name != "Model")
            break;
        chain.push_back(object->second);
        const auto parent = parentOf.find(at);
        if (parent == parentOf.end())
            break;
        at = parent->second;
    }
    FbxMatrix m = kFbxIdentity;
    for (auto model = chain.rbegin(); model != chain.rend(); ++model)
        m = Multiply(m, LocalTransform(**model));
    return m;
}

double UnitScaleOf(const Node* settings)
{
    const Node* p = settings ? PropertyOf(*settings, "UnitScaleFactor") : nullptr;
    const double unit = p ? p->Number(4, 1.0) : 1.0;
    return std::isfinite(unit) && unit > 0.0 ? unit : 1.0;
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
    const Node* settings = nullptr;
    for (const Node& node : parsed.Value())
    {
        if (node.name == "Objects" && !objects)
            objects = &node;
        else if (node.name == "Connections" && !connections)
            connections = &node;
        else if (node.name == "GlobalSettings" && !settings)
            settings = &node;
    }
    FbxScene scene;
    scene.m_unitScale = UnitScaleOf(settings);
    if (!objects)
        return scene;

    Links links;
    for (const Node& object : objects->children)
        links.objects.emplace(object.Integer(0, 0), &object);
    // A model's parent is the first model it is connected to.
    std::unordered_map<int64_t, int64_t> parentOf;
    if (connections)
        for (const Node& c : connections->children)
            if (c.name == "C" && (c.String(0) == "OO" || c.String(0) == "OP"))
            {
                const int64_t child = c.Integer(1, 0), parent = c.Integer(2, 0);
                links.children[parent].push_back({child, c.String(3)});
                const auto object = links.objects.find(parent);
                if (c.String(0) == "OO" && object != links.objects.end() &&
                    object->second->name == "Model")
                    parentOf.emplace(child, parent);
            }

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
        mesh.transform = Multiply(SceneTransform(links, parentOf, id), GeometricTransform(model));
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
