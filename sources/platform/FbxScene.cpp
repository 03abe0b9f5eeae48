#include "platform/FbxScene.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace Platform
{
namespace
{
FbxMatrix ToColumns(const aiMatrix4x4& m)
{
    return {m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2,
            m.a3, m.b3, m.c3, m.d3, m.a4, m.b4, m.c4, m.d4};
}

bool IsFbxScene(const aiScene& scene)
{
    aiString format;
    return scene.mMetaData && scene.mMetaData->Get("SourceAsset_Format", format) &&
           std::strstr(format.C_Str(), "FBX") != nullptr;
}

// Walks assimp's scene once, sharing what several models use.
class SceneReader
{
public:
    explicit SceneReader(const aiScene& scene) : m_scene(scene) {}

    void Read(const aiNode& node, const aiMatrix4x4& parent, std::vector<FbxMesh>& out)
    {
        const aiMatrix4x4 placed = parent * node.mTransformation;
        if (node.mNumMeshes > 0)
            out.push_back(Mesh(node, placed));
        for (unsigned c = 0; c < node.mNumChildren; ++c)
            Read(*node.mChildren[c], placed, out);
    }

private:
    // assimp splits a model's geometry into one mesh per material; the model's mesh is
    // their union again, each triangle with the number of its material in the model.
    FbxMesh Mesh(const aiNode& node, const aiMatrix4x4& placed)
    {
        FbxMesh mesh;
        mesh.name = node.mName.C_Str();
        mesh.transform = ToColumns(placed);
        const std::vector<unsigned> parts(node.mMeshes, node.mMeshes + node.mNumMeshes);
        std::vector<unsigned> materialIndices;
        for (unsigned part : parts)
        {
            const unsigned material = m_scene.mMeshes[part]->mMaterialIndex;
            if (std::find(materialIndices.begin(), materialIndices.end(), material) ==
                materialIndices.end())
                materialIndices.push_back(material);
        }
        for (unsigned material : materialIndices)
            mesh.materials.push_back(Material(material));

        std::shared_ptr<const FbxGeometry>& geometry = m_geometries[parts];
        if (!geometry)
            geometry = Geometry(parts, materialIndices);
        mesh.geometry = geometry;
        return mesh;
    }

    std::shared_ptr<const FbxGeometry> Geometry(const std::vector<unsigned>& parts,
                                                const std::vector<unsigned>& materialIndices)
    {
        auto geometry = std::make_shared<FbxGeometry>();
        bool everyPartMapped = true;
        for (unsigned part : parts)
            everyPartMapped = everyPartMapped && m_scene.mMeshes[part]->HasTextureCoords(0);
        for (unsigned part : parts)
        {
            const aiMesh& source = *m_scene.mMeshes[part];
            const int32_t first = int32_t(geometry->VertexCount());
            for (unsigned v = 0; v < source.mNumVertices; ++v)
            {
                const aiVector3D& p = source.mVertices[v];
                geometry->positions.insert(geometry->positions.end(), {p.x, p.y, p.z});
                if (everyPartMapped)
                {
                    const aiVector3D& uv = source.mTextureCoords[0][v];
                    geometry->uvs.insert(geometry->uvs.end(), {uv.x, uv.y});
                }
            }
            const int32_t material = int32_t(
                std::find(materialIndices.begin(), materialIndices.end(), source.mMaterialIndex) -
                materialIndices.begin());
            for (unsigned f = 0; f < source.mNumFaces; ++f)
            {
                const aiFace& face = source.mFaces[f];
                if (face.mNumIndices != 3)
                    continue;
                geometry->indices.insert(geometry->indices.end(),
                                         {first + int32_t(face.mIndices[0]),
                                          first + int32_t(face.mIndices[1]),
                                          -(first + int32_t(face.mIndices[2])) - 1});
                geometry->triangleMaterials.push_back(material);
            }
        }
        return geometry;
    }

    std::shared_ptr<const FbxMaterial> Material(unsigned index)
    {
        std::shared_ptr<const FbxMaterial>& material = m_materials[index];
        if (material)
            return material;
        auto made = std::make_shared<FbxMaterial>();
        const aiMaterial& source = *m_scene.mMaterials[index];
        made->name = source.GetName().C_Str();
        aiString path;
        if (source.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS)
        {
            auto texture = std::make_shared<FbxTexture>();
            // An embedded image is named by its number ("*n"), its file's name is its own.
            if (const aiTexture* embedded = m_scene.GetEmbeddedTexture(path.C_Str()))
            {
                texture->fileName = embedded->mFilename.C_Str();
                // Compressed images (the only kind an FBX file embeds) are their file's
                // bytes; texels decoded by assimp are no image file to hand on.
                if (embedded->mHeight == 0 && embedded->pcData)
                {
                    const auto* bytes = reinterpret_cast<const uint8_t*>(embedded->pcData);
                    texture->content.assign(bytes, bytes + embedded->mWidth);
                }
            }
            else
                texture->relativeFileName = path.C_Str();
            made->diffuse = std::move(texture);
        }
        material = std::move(made);
        return material;
    }

    const aiScene& m_scene;
    std::map<std::vector<unsigned>, std::shared_ptr<const FbxGeometry>> m_geometries;
    std::map<unsigned, std::shared_ptr<const FbxMaterial>> m_materials;
};
} // namespace

Ve::Result<FbxScene> FbxScene::Load(const uint8_t* data, size_t size)
{
    using R = Ve::Result<FbxScene>;
    if (size == 0)
        return R::Error("the file is empty");
    Assimp::Importer importer;
    // Pivots folded into the models' transforms; nothing read that a mesh does not use.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_CAMERAS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_LIGHTS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_WEIGHTS, false);
    // Embedded images by number: two of one name (or none) stay apart.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_EMBEDDED_TEXTURES_LEGACY_NAMING, true);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene = importer.ReadFileFromMemory(
        data, size, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType,
        "fbx");
    if (!scene)
        return R::Error(std::string("it is not an FBX file assimp can read (") +
                        importer.GetErrorString() + ")");
    if (!IsFbxScene(*scene))
        return R::Error("it is not an FBX file");

    FbxScene out;
    if (scene->mRootNode)
        SceneReader(*scene).Read(*scene->mRootNode, aiMatrix4x4(), out.m_meshes);
    return out;
}
} // namespace Platform
