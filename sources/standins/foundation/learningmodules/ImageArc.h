#pragma once
#include <glm/glm.hpp>

class Core;

// Stand-in: the arc of image panels.
class ImageArc
{
public:
    explicit ImageArc(Core* /*core*/) {}
    void Update() {}
    void SetPrimaryHandPosition(const glm::vec3& /*position*/) {}
    void SetSecondaryHandPosition(const glm::vec3& /*position*/) {}
    void SetDragHand(bool /*primary*/) {}
    void BeginDrag(const glm::vec3& /*position*/) {}
};
