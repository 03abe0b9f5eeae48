#pragma once
#include <glm/glm.hpp>

class Core;

// Stand-in: the clock on the wrist.
class Wristwatch
{
public:
    explicit Wristwatch(Core* /*core*/) {}
    void Init(const glm::ivec2& /*size*/, const glm::ivec2& /*dpi*/) {}
    void Update() {}
};
