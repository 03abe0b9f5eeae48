#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>

class Core;
class InteractiveSphere;
namespace Qe::VR
{
class IController;
}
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
    void SetViewVisible(int view, bool visible)
    {
        if (view >= 0 && view < 32)
            visible ? m_visibleViews |= 1u << view : m_visibleViews &= ~(1u << view);
    }
    bool IsViewVisible(int view) const
    {
        return view >= 0 && view < 32 && (m_visibleViews & (1u << view)) != 0;
    }
    // The hands whose rays drive the cursors.
    void SetControllers(const std::shared_ptr<Qe::VR::IController>& primary,
                        const std::shared_ptr<Qe::VR::IController>& secondary)
    {
        m_primary = primary;
        m_secondary = secondary;
    }
    const std::shared_ptr<Qe::VR::IController>& GetPrimaryController() const { return m_primary; }
    void HideCursor(int /*cursor*/) {}
    void ReleaseCursor(int /*cursor*/) {}
    // The view the cursor was on, -1 for none.
    int GetPrevIntersection(int /*cursor*/) const { return -1; }
    // What each hand's radial view (11 primary, 10 secondary) is drawn from: its transform,
    // the sections with an action (bit per slot) and the selected slot. Nothing draws yet.
    void SetRadialTransform(const glm::mat4& transform, bool primary)
    {
        m_radialTransforms[primary ? 1 : 0] = transform;
    }
    glm::mat4 GetRadialTransform(bool primary) const { return m_radialTransforms[primary ? 1 : 0]; }
    void SetSelectedRadial(int slot, bool primary) { m_selectedRadial[primary ? 1 : 0] = slot; }
    int GetSelectedRadial(bool primary) const { return m_selectedRadial[primary ? 1 : 0]; }
    void SetActiveRadialSections(uint32_t mask, bool primary)
    {
        m_activeRadialSections[primary ? 1 : 0] = mask;
    }
    uint32_t GetActiveRadialSections(bool primary) const
    {
        return m_activeRadialSections[primary ? 1 : 0];
    }
    void ResetRadialAnimation(bool /*primary*/) {}
    // The event mask of a view's receivers.
    uint64_t GetMask(int view) const { return view >= 0 && view < 64 ? 1ull << view : 0; }

private:
    std::shared_ptr<InteractiveSphere> m_handle;
    std::shared_ptr<Qe::VR::IController> m_primary;
    std::shared_ptr<Qe::VR::IController> m_secondary;
    uint32_t m_visibleViews = 0;
    glm::mat4 m_radialTransforms[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
    int m_selectedRadial[2] = {9, 9};
    uint32_t m_activeRadialSections[2] = {0, 0};
};
