#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"

#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>

class RenderQueue;
class SceneNode;
class WristwatchServices;
class WristwatchTestAccess;

// The clock on the wrist of one controller in VR: the local time as four seven-segment
// digits ("7_segment_<d>.pvr") on the watch model ("models/Wristwatch/Wristwatch.bdae",
// nodes "WatchBody", "WatchBody2" and "segDisplay_0" to "segDisplay_3", the tens and
// units of the hour and of the minute). Each frame Update shows the time, changing only
// the digits whose value changed; the tool chain places it with UpdateTransform, offset
// from the controller by the headset's controller type and the wrist's hand, and reads
// the placement back for the flip menu. Main (GL) thread only.
class VE_API Wristwatch
{
public:
    // Hours 0 to 23 and minutes 0 to 59 of the local time.
    struct LocalTime
    {
        int32_t hour = 0;
        int32_t minute = 0;
    };

    explicit Wristwatch(WristwatchServices* core);
    ~Wristwatch();
    Wristwatch(const Wristwatch&) = delete;
    Wristwatch& operator=(const Wristwatch&) = delete;

    // Loads the digit textures and the model, and colours the watch body.
    void Init();
    // Shows the local time.
    void Update();
    // The watch at the wrist of the controller with this pose.
    void UpdateTransform(const glm::mat4& pose);
    // The watch root's transform (identity before the first UpdateTransform).
    glm::mat4 GetTransform() const;
    // A Qe::VR::VRDeviceType; until set, the offsets of other headsets apply.
    void SetControllerType(int32_t type) { m_controllerType = type; }
    int32_t GetControllerType() const { return m_controllerType; }
    // Draws the watch for the application's camera.
    void Draw();

    // The offset from the controller, in its own axes, for a controller type and wrist.
    static glm::vec3 WristOffset(int32_t controllerType, bool primaryWristHand);

private:
    friend class WristwatchTestAccess;

    void ShowDigit(int32_t node, int32_t digit);

    WristwatchServices* m_core = nullptr;
    std::unique_ptr<SceneNode> m_model;
    std::unique_ptr<RenderQueue> m_renderQueue;
    int32_t m_controllerType = 4;
    std::array<Qe::TexturePtr, 10> m_digits;
    std::array<SceneNode*, 4> m_digitNodes{};
    // -1 until shown: the first update sets every digit, zeros included.
    int32_t m_shownHour = -1;
    int32_t m_shownMinute = -1;
    glm::mat4 m_transform{1.0f};
    std::function<LocalTime()> m_clock;
};
