#pragma once
#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <vector>

class ProjectServices;

// Stand-in: the ray-caster measurement of porous material. Idle; it holds the sampling box
// and resolution as the intensity-versus-distance pass reads and widens them, and the
// profiles it hands back; no measurements.
class RayCaster
{
public:
    RayCaster() = default;
    explicit RayCaster(ProjectServices* /*core*/) {}
    void Update(float /*seconds*/) {}
    bool IsColorMapActive() const { return false; }
    void UploadColorMap() {}
    glm::mat4 GetTransform() const { return m_transform; }
    void SetTransform(const glm::mat4& transform) { m_transform = transform; }
    void SaveTransform(int flag, const glm::mat4& transform)
    {
        m_savedFlag = flag;
        m_savedTransform = transform;
    }
    glm::vec2 GetPlaneResolution() const { return m_planeResolution; }
    void SetPlaneResolution(const glm::vec2& resolution) { m_planeResolution = resolution; }
    static int GetMaxPlaneResolution() { return 256; }
    void SetExtents(const glm::vec3& extents) { m_extents = extents; }
    // Both components: 0.8 x the length of (2 x extents / voxel size), rounded, 1 .. 256.
    void UpdatePlaneResolution(const glm::vec3& voxelSize)
    {
        const glm::vec3 samples = 2.0f * m_extents / voxelSize;
        const float r = std::round(0.8f * std::sqrt(glm::dot(samples, samples)));
        m_planeResolution = glm::vec2(std::clamp(r, 1.0f, 256.0f));
    }
    void SetRayProfiles(const std::vector<std::vector<float>>& a,
                        const std::vector<std::vector<float>>& b,
                        const std::vector<std::vector<float>>& c)
    {
        m_profiles[0] = a;
        m_profiles[1] = b;
        m_profiles[2] = c;
    }
    const std::vector<std::vector<float>>& GetRayProfiles(int k) const { return m_profiles[k]; }

private:
    glm::mat4 m_transform{1.0f};
    glm::mat4 m_savedTransform{1.0f};
    int m_savedFlag = 0;
    glm::vec2 m_planeResolution{1.0f};
    glm::vec3 m_extents{0.5f};
    std::vector<std::vector<float>> m_profiles[3];
};
