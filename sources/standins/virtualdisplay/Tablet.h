#pragma once
#include <glm/glm.hpp>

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
};
