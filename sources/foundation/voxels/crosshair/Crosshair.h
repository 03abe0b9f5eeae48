#pragma once
#include <glm/vec3.hpp>

class CrosshairServices;

// A marker of three orthogonal strokes that a host places in a volume project: its
// position is in the project's own coordinates (centred, physical units), so it stays
// on the same voxel however the project is moved in the room. Drawn afresh by every
// Update, on the thread that owns the GL context.
class Crosshair
{
public:
    static constexpr float k_halfLength = 0.025f;
    static constexpr float k_lineSize = 0.003f;

    explicit Crosshair(CrosshairServices* core) : m_core(core) {}

    void SetVisible(bool visible) { m_visible = visible; }
    bool GetVisible() const { return m_visible; }
    void SetPosition(const glm::vec3& position) { m_position = position; }
    glm::vec3 GetPosition() const { return m_position; }

    // Queues the strokes for this frame around the position placed by the bound project,
    // whichever project owns the marker; nothing while hidden or with no bound project.
    void Update();

private:
    CrosshairServices* m_core;
    glm::vec3 m_position{0.0f};
    bool m_visible = false;
};
