#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <cstdint>

class TransformationTool;

// The transformation tool's panel ("TransformationToolMenu.xml"): the point-set mode for
// registration (None, Surfaces, and Projects with an attached project), the project lock,
// confirming and deleting the point set, resetting transformations and baking the surface
// alignment into the project's mesh records (both after a question). Each hand has its own
// handler over the shared tool state; choosing a point-set mode on one hand leaves it on the
// other at that hand's next update, and the lock box follows on both.
class VE_API TransformationToolMenuHandler : public ToolMenuHandler
{
public:
    explicit TransformationToolMenuHandler(Tool* tool);

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;
    void ReloadProjectDependentMenu() override;
    bool HandlesWristMenuActions() override { return true; }

    void ResetTransformations(int32_t mode);
    void RefreshPointSetMenu(bool selectNone);
    // Bakes every mesh's alignment into its stored record; the mesh-set transform becomes
    // the identity.
    void SaveSurfaceAlignment();

    // Both hands' requests cleared (tests).
    static void ResetRequests();

private:
    TransformationTool* Logic() const;
    // 0 for the primary hand's handler, 1 for the secondary's.
    int Hand() const;
};
