#pragma once
#include "qeframework/qevr/ScreenBufferSizes.h"

#include <glm/glm.hpp>

#include <memory>
#include <utility>

class CaptureReciever;
class Core;

// Stand-in: the studio drone camera. It films nothing; it keeps what the tools ask of it
// (switched on, position, focus, the menus-dirty pair) so that they can be checked.
class DroneCamera
{
public:
    explicit DroneCamera(Core* /*core*/) {}
    void Update()
    {
        if (m_shouldEnable)
            m_enabled = true;
        m_shouldEnable = false;
    }
    bool GetIsDroneEnabled() const { return m_enabled; }
    void SetDroneEnabled(bool enabled) { m_enabled = enabled; }
    // Switches the camera on at its next update.
    void SetShouldEnableDrone() { m_shouldEnable = true; }
    bool GetShouldEnableDrone() const { return m_shouldEnable; }
    glm::vec3 GetDronePosition() const { return m_position; }
    void SetDronePosition(const glm::vec3& position) { m_position = position; }
    // The camera's pose in the world: at its position, unrotated.
    glm::mat4 GetTransform() const
    {
        glm::mat4 pose(1.0f);
        pose[3] = glm::vec4(m_position, 1.0f);
        return pose;
    }
    // 0 looks at the user, 1 at the data.
    int GetFocusMode() const { return m_focusMode; }
    void SetFocusMode(int mode) { m_focusMode = mode; }
    // The primary hand's menu, the other hand's.
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(const std::pair<bool, bool>& dirty) { m_menusDirty = dirty; }
    glm::vec3 GetFocusPoint() const { return glm::vec3(0.0f); }
    // The receiver of the drone's continuous picture (none while the drone is off).
    std::shared_ptr<CaptureReciever> GetCaptureReceiver() const { return nullptr; }
    float GetAvatarMouthOpen() const { return 0.0f; }
    bool GetShouldDrawAvatarMesh() const { return false; }
    void SetCaptureSize(const Qe::ScreenBufferSizes& sizes) { m_captureSize = sizes; }
    const Qe::ScreenBufferSizes& GetCaptureSize() const { return m_captureSize; }

private:
    Qe::ScreenBufferSizes m_captureSize;
    glm::vec3 m_position{0.0f};
    bool m_enabled = false;
    bool m_shouldEnable = false;
    int m_focusMode = 0;
    std::pair<bool, bool> m_menusDirty{false, false};
};
