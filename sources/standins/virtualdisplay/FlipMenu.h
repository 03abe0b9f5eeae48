#pragma once
#include <glm/glm.hpp>

class Core;

// Stand-in: the hand menu.
class FlipMenu
{
public:
    explicit FlipMenu(Core* /*core*/) {}
    // Gives the "GrabMove" button the open or closed look of the grab-to-move mode.
    void RefreshGrabMoveButton() {}
    bool GetIsGrabMoveMode() const { return m_grabMove; }
    void SetIsGrabMoveMode(bool grabMove) { m_grabMove = grabMove; }
    // Shown on the wrist, or switched off while the other hand's trigger is held.
    void SetActive(bool active) { m_active = active; }
    bool GetActive() const { return m_active; }
    void SetTransform(const glm::mat4& transform) { m_transform = transform; }
    const glm::mat4& GetTransform() const { return m_transform; }
    void Update() {}

private:
    bool m_grabMove = false;
    bool m_active = true;
    glm::mat4 m_transform{1.0f};
};
