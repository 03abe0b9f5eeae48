#pragma once
// Header-only: the application's side of the VR frame for the tests of the back ends.
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/shared/StereoScene.h"

#include <memory>
#include <string>
#include <vector>

namespace VeTest
{
// Writes down every listener call as one line, in order:
//   "press right_controller left_controller 4", "changed 3 left_controller -",
// ("-" for an empty controller), and keeps the controllers of the last change.
class RecordingListener : public Qe::VR::IControllerListener
{
public:
    std::vector<std::string> calls;
    Qe::VR::IControllerPtr first;
    Qe::VR::IControllerPtr second;

    void OnButtonPress(Qe::VR::IControllerPtr c, Qe::VR::IControllerPtr o, int32_t b) override
    {
        Button("press", c, o, b);
    }
    void OnButtonUnpress(Qe::VR::IControllerPtr c, Qe::VR::IControllerPtr o, int32_t b) override
    {
        Button("unpress", c, o, b);
    }
    void OnButtonTouch(Qe::VR::IControllerPtr c, Qe::VR::IControllerPtr o, int32_t b) override
    {
        Button("touch", c, o, b);
    }
    void OnButtonUntouch(Qe::VR::IControllerPtr c, Qe::VR::IControllerPtr o, int32_t b) override
    {
        Button("untouch", c, o, b);
    }
    // Marks the hands as the tool chain does: the second is the right one.
    void OnControllersChanged(const Qe::VR::IControllerList& devices, Qe::VR::IControllerPtr f,
                              Qe::VR::IControllerPtr s) override
    {
        if (f)
            f->SetIsRight(false);
        if (s)
            s->SetIsRight(true);
        first = f;
        second = s;
        calls.push_back("changed " + std::to_string(devices.size()) + " " + Name(f) + " " +
                        Name(s));
    }

    static std::string Name(const Qe::VR::IControllerPtr& c) { return c ? c->GetName() : "-"; }

private:
    void Button(const char* what, const Qe::VR::IControllerPtr& c, const Qe::VR::IControllerPtr& o,
                int32_t b)
    {
        calls.push_back(std::string(what) + " " + Name(c) + " " + Name(o) + " " +
                        std::to_string(b));
    }
};

// One frame as the application drives a back end: the update phase, then each eye
// (begin, draw the scene, end; the multisampled end when `msaa`), then the submit.
// Returns the render info of each eye.
inline std::vector<Qe::VR::EyeRenderInfo>
RunFrame(Qe::VR::IVR& vr, const KnownScene& scene, const Qe::ScreenBufferSizes& sizes,
         Qe::VR::IControllerListener* listener, float frameTime = 1.0f / 90.0f, bool msaa = false)
{
    vr.Update(frameTime);
    vr.PollEvents(listener);
    vr.GetDeviceType();
    vr.GetHeadPosition();
    vr.GetTrackingSpace();
    vr.SetScreenBufferSizes(sizes);
    std::vector<Qe::VR::EyeRenderInfo> infos;
    for (int32_t eye = 0; eye < vr.GetEyeCount(); ++eye)
    {
        Qe::VR::EyeRenderInfo info;
        vr.BeginEye(eye, info);
        vr.RefreshMultisampling();
        vr.GetEyeDepthTexture(eye);
        vr.BindRenderTarget();
        scene.Draw(info);
        if (msaa)
            vr.EndEyeMultisampled(eye, 16);
        else
            vr.EndEye(eye);
        infos.push_back(info);
    }
    vr.SubmitFrame(sizes);
    return infos;
}

// The headsets' known scene: rectangles of four colours ahead of a head 1.6 m up that
// looks along the room's +y, at different depths, on black.
inline std::unique_ptr<KnownScene> HeadsetRoomScene()
{
    return std::make_unique<KnownScene>(
        std::vector<SceneQuad>{
            {{-0.3f, 2.0f, 1.6f}, {0.25f, 0, 0}, {0, 0, 0.2f}, {255, 0, 0, 255}},
            {{0.4f, 3.0f, 1.8f}, {0.5f, 0, 0}, {0, 0, 0.4f}, {0, 255, 0, 255}},
            {{0.0f, 6.0f, 1.6f}, {4.0f, 0, 0}, {0, 0, 1.2f}, {0, 0, 255, 255}},
            {{-0.9f, 4.0f, 1.0f}, {0.3f, 0, 0}, {0, 0, 0.3f}, {255, 255, 0, 255}}},
        RGBA8{0, 0, 0, 255});
}

// The window's back buffer, rows bottom first.
inline std::vector<RGBA8> ReadWindow(int width, int height)
{
    OpenGL::Get().BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    OpenGL::Get().ReadBuffer(GL_BACK);
    return ReadPixels(0, 0, width, height);
}

// How often `needle` occurs in `text` (a log, for faults that must be reported once).
inline size_t Occurrences(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

inline Qe::ScreenBufferSizes WindowSizes(int width, int height)
{
    Qe::ScreenBufferSizes sizes;
    sizes.m_framebufferWidth = width;
    sizes.m_framebufferHeight = height;
    sizes.m_windowWidth = width;
    sizes.m_windowHeight = height;
    return sizes;
}
} // namespace VeTest
