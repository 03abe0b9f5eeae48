// Controller label constants as the button labels read them: colours, device and component
// offsets, texts with their measured sizes, template-label actions and icons; then a frame
// of labels and icons for each headset type and hand, as the tool chain draws them.
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/PlainController.h"
#include "qeframework/qevr/TypeOnlyVR.h"
#include "support/FuzzSupport.h"
#include "support/HeadlessGL.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/toolfactory/ControllerButtonLabels.h"

#include <string>

namespace
{
// Draws into a renderer: the text labels and the geometry of every mark are what the
// constants decide (the icons' textures load in a context without a window).
class LabelHost : public NullToolchainHost
{
public:
    GeometryRenderer* GetGeometryRenderer() const override
    {
        return const_cast<GeometryRenderer*>(&renderer);
    }
    Qe::VR::IVR* GetVR() const override { return const_cast<Qe::VR::TypeOnlyVR*>(&vr); }
    bool IsViewVisible(int32_t view) const override { return view == radialView; }
    GeometryRenderer renderer;
    Qe::VR::TypeOnlyVR vr;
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
