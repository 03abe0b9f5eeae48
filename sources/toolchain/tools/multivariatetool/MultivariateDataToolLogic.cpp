#include "toolchain/tools/multivariatetool/MultivariateDataToolLogic.h"

#include "foundation/multivariatedata/visualization/DataSource.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IController.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

#include <memory>

namespace
{
VoxelProject* CurrentProject(const ToolchainHost* host)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(host);
    return services ? services->GetCurrentProject() : nullptr;
}
} // namespace

MultivariateDataToolLogic::~MultivariateDataToolLogic() = default;

void MultivariateDataToolLogic::ReadParameters(const pugi::xml_node&)
{
    // Textures need the GL context (a host without a window reads the parameters too).
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_showIcon = textures.GetTexture("show.pvr", true);
        m_hideIcon = textures.GetTexture("hide.pvr", true);
    }
    if (RadialMenuComponent* radial = m_tool->Find<RadialMenuComponent>())
    {
        radial->SetButtonIcon(RadialUp, m_hideIcon);
        radial->SetButtonCallback(RadialUp, RadialMenuBase::Select, [] {});
        radial->SetButtonLabel(RadialUp, "Hide Scatter Plot");
    }
}

bool MultivariateDataToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                              int32_t button)
{
    // The press is never consumed: the radial menu opens on it too.
    if (button != Qe::VR::IController::Touchpad)
        return false;
    VoxelProject* project = CurrentProject(m_tool->GetHost());
    RadialMenuComponent* radial = m_tool->Find<RadialMenuComponent>();
    if (!project || !radial)
        return false;
    auto& views = project->GetMultivariateDataMap();
    const auto found = views.find(project->GetCurrentMultivariateDataSource());
    if (found == views.end() || !found->second)
    {
        radial->ClearButton(RadialUp);
        return false;
    }
    // The callback holds the plot itself, so that it acts on the plot the button was armed for.
    std::shared_ptr<MVD::Visualization> view = found->second;
    const bool visible = view->GetIsVisible();
    radial->SetButtonIcon(RadialUp, visible ? m_hideIcon : m_showIcon);
    radial->SetButtonLabel(RadialUp, visible ? "Hide Scatter Plot" : "Show Scatter Plot");
    radial->SetButtonCallback(RadialUp, RadialMenuBase::Select,
                              [view, visible] { view->SetIsVisible(!visible); });
    return false;
}

bool MultivariateDataToolLogic::IsDisabled()
{
    VoxelProject* project = CurrentProject(m_tool->GetHost());
    if (!project)
        return true;
    const auto& views = project->GetMultivariateDataMap();
    for (int source = MVD::DataSource_None; source <= MVD::DataSource_AnnotatedMasks; ++source)
    {
        const auto found = views.find(MVD::DataSource(source));
        if (found != views.end() && found->second &&
            !found->second->GetDataTable().GetColumns().empty())
            return false;
    }
    return true;
}
