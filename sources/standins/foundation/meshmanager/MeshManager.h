#pragma once
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>

class Core;
class MeshSet;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the surface meshes of a project, their tags, colours and transforms. None.
class MeshManager
{
public:
    void InjectCore(Core* /*core*/) {}
    void Update() {}
    void SetAreMenusDirty(bool /*left*/, bool /*right*/) {}
    void LoadTagsFromDB(const ProjectIO::DBAccessor& /*store*/) {}
    void LoadTransformsFromDB(const std::shared_ptr<MeshSet>& /*meshes*/) {}
    void LoadColorsFromDB(const std::shared_ptr<MeshSet>& /*meshes*/,
                          const std::string& /*experiment*/)
    {
    }
    void ApplyStoredMeshTransform(const glm::mat4& /*transform*/) {}
    std::map<std::string, float> GetTagOpacities() const { return {}; }
    float GetSurfaceGlobalOpacity() const { return 1.0f; }
};
