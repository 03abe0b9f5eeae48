#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class ScreenSaverServices;
class Toolchain;

// The unattended exhibit: while exhibit mode is on and the headset has not moved for 15 s,
// the screen saver plays the intro and shows the library projects whose notes hold one of
// the keywords of "exhibitModeKeywords", one after another every 38 s, until the headset
// moves again. Putting the headset on resets the camera. Main (window) thread only; the
// application calls Update every frame while exhibit mode is on.
class VE_API ScreenSaver
{
public:
    static constexpr float kIdleMovement = 0.005f;
    static constexpr float kWakeMovement = 0.05f;
    static constexpr float kIdleSeconds = 15.0f;
    static constexpr float kProjectSeconds = 38.0f;
    // The most keywords taken from the setting: a pasted list cannot make every change of
    // project walk without end.
    static constexpr size_t kMaxKeywords = 256;

    explicit ScreenSaver(ScreenSaverServices* services);
    ScreenSaver(const ScreenSaver&) = delete;
    ScreenSaver& operator=(const ScreenSaver&) = delete;

    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain) { m_toolchain = toolchain; }
    // Switching on gives both hands the transform tool and hides the toolbars and tool
    // menus; switching off only clears the flag (a running screen saver stays as it is).
    void SetIsExhibitMode(bool on);
    bool GetIsExhibitMode() const { return m_exhibitMode; }
    bool GetIsScreenSaverOn() const { return m_screenSaverOn; }
    void Update(float dt);

    // The keywords of a setting text: split at commas (runs of commas count as one), each
    // trimmed; an empty text gives one empty keyword, which matches every project.
    static std::vector<std::string> SplitKeywords(const std::string& text);

private:
    float GetHeadMovement() const;
    glm::vec3 HeadPosition() const;
    void StoreHeadPosition() { m_lastHeadPosition = HeadPosition(); }
    void ShowNextExhibitProject();

    ScreenSaverServices* m_services;
    glm::vec3 m_lastHeadPosition{0.0f};
    float m_rotationTime = 0.0f;
    float m_idleTime = 0.0f;
    std::shared_ptr<Toolchain> m_toolchain;
    bool m_screenSaverOn = false;
    bool m_exhibitMode = false;
    bool m_wasMounted = false;
    // A project was asked for: no other is asked for until it is open or a project's time
    // has passed.
    std::string m_requested;
};
