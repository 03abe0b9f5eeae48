// Tutorial documents as the tutorial reads them: its steps with their marks, then a run
// over every step, ended by time and by each step's own end event, with the step's text
// drawn into a geometry renderer.
#include "tutorial/Tutorial.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "support/FuzzSupport.h"
#include "toolchain/NullToolchainHost.h"

#include <string>

namespace
{
class DrawingHost : public NullToolchainHost
{
public:
    GeometryRenderer* GetGeometryRenderer() const override
    {
        return const_cast<GeometryRenderer*>(&renderer);
    }
    GeometryRenderer renderer;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DrawingHost host;
    Tutorial tutorial;
    tutorial.Init(&host);
    tutorial.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
    tutorial.Start();
    const std::vector<TutorialStep> steps = tutorial.GetSteps();
    for (size_t frame = 0; frame < 2 * steps.size() + 2 && tutorial.IsRunning(); ++frame)
    {
        const size_t current = size_t(tutorial.GetCurrentStep());
        if (current < steps.size())
        {
            for (const auto& [name, value] : steps[current].m_marks)
                tutorial.IsButtonHighlighted(name);
            if (frame % 2 == 0)
                tutorial.OnEvent(steps[current].m_endEvent);
        }
        tutorial.Update(frame % 3 == 0 ? 1e9f : 0.25f);
        host.renderer.Clear(false);
    }
    return 0;
}
