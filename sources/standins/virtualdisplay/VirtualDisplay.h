#pragma once
#include <glm/glm.hpp>
#include <memory>

class Core;
class InteractiveSphere;
namespace Qe
{
class Camera;
class IMaterialFactory;
} // namespace Qe

// Stand-in: a floating display of menus in the room, driven by a pointer ray.
class VirtualDisplay
{
public:
    // Where a ray meets the display's panels.
    struct IntersectionInfo
    {
        bool hit = false;
        glm::vec2 position{0.0f};
        float distance = 0.0f;
    };

    VirtualDisplay() = default;
    void Init(Core* /*core*/, Qe::IMaterialFactory* /*materialFactory*/, int /*columns*/,
              int /*rows*/, const glm::vec2& /*panelSize*/, float /*scale*/,
              const glm::ivec2& /*dpi*/)
    {
    }
    // Keeps the sphere by which the display is grabbed.
    void SetHandleObject(const std::shared_ptr<InteractiveSphere>& sphere) { m_handle = sphere; }
    const std::shared_ptr<InteractiveSphere>& GetHandleObject() const { return m_handle; }

    IntersectionInfo GetIntersection(const glm::vec3& /*origin*/, const glm::vec3& /*direction*/,
                                     int /*hand*/, bool /*menuOpen*/, bool /*flag*/) const
    {
        return IntersectionInfo();
    }
    void CursorMove(const IntersectionInfo& /*hit*/) {}
    void CursorDown(const IntersectionInfo& /*hit*/) {}
    void CursorUp(const IntersectionInfo& /*hit*/) {}
    void CursorScroll(const IntersectionInfo& /*hit*/, int /*amount*/) {}
    void Update() {}
    void Draw(const Qe::Camera* /*camera*/) {}
    bool HasHandleMenu() const { return false; }
    void SetViewVisible(int /*view*/, bool /*visible*/) {}

private:
    std::shared_ptr<InteractiveSphere> m_handle;
};
