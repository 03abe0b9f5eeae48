#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <string>

class RayCaster;
class RayCasterToolLogic;
class VoxelProject;

// The ray caster tool's tablet menu ("RayCasterToolMenu.xml"): the active site's intensity
// against distance with its two thresholds, the thickness and volume between them, the box
// scale, the lock and map modes, the ray caster's switches, the CSV export and the deletion of
// the saved sites behind a prompt. Thresholds, switches and the histogram live in the current
// project's ray caster, shared by both hands' menus through its menus-dirty pair; the lock
// mode and the box width live in the hand's logic.
class VE_API RayCasterToolMenuHandler : public ToolMenuHandler
{
public:
    explicit RayCasterToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
    ~RayCasterToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

    void RefreshThresholdSlider();
    void RefreshResultTexts();
    void RefreshHistogram();
    void SetupLockModeRadio();
    void RefreshCheckboxes();
    void RefreshBoxScale();

    RayCasterToolLogic* GetLogic() const;

    // "Thickness: %.2f %s" and "Volume: %.2f cubic %s" for thresholds, the box's full extents
    // and the unit ("units" when empty).
    static std::string ThicknessText(const glm::vec2& thresholds, const glm::vec3& box,
                                     const std::string& unit);
    static std::string VolumeText(const glm::vec2& thresholds, const glm::vec3& box,
                                  const std::string& unit);
    // "%.2f %s2": the face of a box of half-width w (in units of the largest extent c).
    static std::string BoxScaleText(float w, float c, const std::string& unit);

private:
    VoxelProject* Project() const;
    RayCaster* Caster() const;
    std::string Unit() const;
    float LargestExtent() const;
    void MarkOtherHand(RayCaster& caster) const;
};
