#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

class OctreeDriverProject;
namespace Qe
{
class Camera;
class Shader;
} // namespace Qe

// Flat textured planes in the scene (slice images, the orthogonal patches). A plane is
// given by three corners, first, second and third: the square spans first->second and
// first->third, and its image runs from (0, 0) at the first corner to (1, 0) at the
// second and (0, 1) at the third. A caller adds the three corners, sets the image and
// commits. GL thread only.
class VE_API DataSliceRenderer
{
public:
    // 20 bytes, the vertex layout the program reads.
    struct SliceVertex
    {
        glm::vec3 position{0.0f};
        float value = 0.0f;
        uint8_t colour[4] = {0, 0, 0, 0};
    };
    struct SliceEntry
    {
        int vertex = 0;
        Qe::TexturePtr texture;
    };

    void Init();
    void AddVertex(const glm::vec3& position, float value, int r, int g, int b, int a);
    void SetTexture(Qe::TexturePtr texture) { m_texture = std::move(texture); }
    // The vertices added since the last commit take the current image.
    void CommitSlices();
    // Draws every committed plane; with a project, its current render chooses how the
    // image's values are coloured.
    void Render(Qe::Camera* camera, const glm::mat4& model, OctreeDriverProject* project);
    void Render(Qe::Camera* camera, OctreeDriverProject* project);
    // Forgets the planes (the image stays).
    void Reset();

    size_t GetSliceEntryCount() const { return m_slices.size(); }

private:
    std::vector<SliceVertex> m_vertices;
    std::vector<SliceEntry> m_slices;
    Qe::TexturePtr m_texture;
    int m_committedVertexCount = 0;
    Qe::Shader* m_program = nullptr;
};
static_assert(sizeof(DataSliceRenderer::SliceVertex) == 20, "the vertex layout is 20 bytes");
