// Controller label constants as the button labels read them: colours, device and component
// offsets, texts with their measured sizes, template-label actions and icons; then a frame
// of labels and icons for each headset type and hand, as the tool chain draws them.
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/PlainController.h"
#include "support/FuzzSupport.h"
#include "support/HeadlessGL.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/toolfactory/ControllerButtonLabels.h"

#include <string>

namespace
{
// A back end that only answers its hardware type.
class TypedVR : public Qe::VR::IVR
{
public:
    int32_t type = 0;
    bool Init(int32_t, int32_t) override { return true; }
    bool IsHeadsetPresent() override { return true; }
    bool CreateRenderTargets() override { return true; }
    void BeginEye(int32_t, Qe::VR::EyeRenderInfo&) override {}
    void EndEye(int32_t) override {}
    uint32_t GetEyeDepthTexture(int32_t) override { return 0; }
    void SetScreenBufferSizes(const Qe::ScreenBufferSizes&) override {}
    int32_t GetEyeCount() override { return 1; }
    glm::vec3 GetHeadPosition() override { return glm::vec3(0.0f); }
    void Update(float) override {}
    void SubmitFrame(const Qe::ScreenBufferSizes&) override {}
    void PollEvents(Qe::VR::IControllerListener*) override {}
    const Qe::VR::IControllerList& GetDevices() override { return devices; }
    int32_t GetTrackingSpace() override { return 0; }
    int32_t GetDeviceType() override { return type; }
    Qe::VR::IControllerList devices;
};

// Draws into a renderer: the text labels and the geometry of every mark are what the
// constants decide (the icons' textures load in a context without a window).
class LabelHost : public NullToolchainHost
{
public:
    GeometryRenderer* GetGeometryRenderer() const override
    {
        return const_cast<GeometryRenderer*>(&renderer);
    }
    Qe::VR::IVR* GetVR() const override { return const_cast<TypedVR*>(&vr); }
    bool IsViewVisible(int32_t view) const override { return view == radialView; }
    GeometryRenderer renderer;
    TypedVR vr;
    int32_t radialView = -1;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::UseHeadlessGL();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LabelHost host;
    ControllerButtonLabels labels(&host);
    labels.LoadConstantsFromText(std::string(reinterpret_cast<const char*>(data), size));
    Tool tool(&host, "transformTool");
    auto controller = std::make_shared<Qe::VR::PlainController>("hand");
    for (int32_t type : {0, 1, 2, 3, 4, 5, 6})
        for (bool primary : {true, false})
            for (int32_t view : {-1, primary ? 11 : 10})
            {
                host.vr.type = type;
                host.radialView = view;
                tool.SetPrimary(primary);
                controller->SetIsRight(primary);
                labels.Update(controller, &tool);
                host.renderer.Clear(false);
            }
    return 0;
}
