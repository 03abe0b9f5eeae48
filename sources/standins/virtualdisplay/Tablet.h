#pragma once
#include <glm/glm.hpp>
#include <vector>

class Core;

// Stand-in: the hand-held tablet. Never open.
class Tablet
{
public:
    explicit Tablet(Core* /*core*/) {}
    virtual ~Tablet() = default;
    // Screen size and dots per inch.
    void Init(const glm::ivec2& /*size*/, const glm::ivec2& /*dpi*/) {}
    bool IsOpen() const { return false; }
    // Where a ray meets the tablet (never: it is closed).
    struct Intersection
    {
        float distance = 0.0f;
        glm::vec2 position{0.0f};
        int cursor = 0;
    };
    Intersection GetIntersection(const glm::vec3& /*origin*/, const glm::vec3& /*direction*/) const
    {
        return Intersection();
    }
    void CursorMove(const Intersection& /*hit*/) {}
    void CursorDown(const Intersection& /*hit*/) {}
    void CursorUp(const Intersection& /*hit*/) {}
    int GetMode() const { return 0; }
    // 0 histogram, 1 colocalisation.
    int GetCurrentPage() const { return 0; }
    void Update(float /*dt*/) {}
    void PreRender() {}
    // What the histogram and colocalisation pages show (colours per channel as columns).
    void SetHistogram(const std::vector<glm::vec4>& /*bins*/, const glm::mat4& /*colors*/) {}
    void SetAverageIntensities(const glm::vec4& /*means*/, const glm::mat4& /*colors*/) {}
    void SetPorosity(float /*porosity*/) {}
    void SetColocResults(const glm::vec2& /*coefficients*/) {}
};
