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
