#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

// The multivariate data tool's logic: each touch-pad press re-arms radial button 0 with the
// opposite of the current source's scatter plot state ("Hide Scatter Plot" while it shows,
// "Show Scatter Plot" while it is hidden), or empties it when the source has no plot. The
// press is left to the radial menu. The tool is disabled while no data source of the current
// project has a column.
class VE_API MultivariateDataToolLogic : public ToolchainComponent
{
public:
    explicit MultivariateDataToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~MultivariateDataToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<MultivariateDataToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float) override {}
    bool IsHidden() override { return true; }
    bool IsDisabled() override;

private:
    Qe::TexturePtr m_showIcon;
    Qe::TexturePtr m_hideIcon;
};
