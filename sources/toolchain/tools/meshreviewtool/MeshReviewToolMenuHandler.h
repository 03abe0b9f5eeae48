#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

class MeshReviewToolScene;
class MeshReviewToolLogic;

// The mesh review tool's menu on the tablet ("MeshReviewToolMenu.xml"): starting the review
// (the volume's action menu comes back to the top and the mesh-review list is pushed over it),
// the marking colour (the seven colours and "Eraser"), the laser mode and the colouring of the
// meshes by label. Argument texts are read checked: a malformed or out-of-range one is ignored
// with a warning.
class VE_API MeshReviewToolMenuHandler : public ToolMenuHandler
{
public:
    explicit MeshReviewToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
    ~MeshReviewToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    // The base's seven colours followed by "Eraser" (130 / 255 grey).
    std::vector<glm::vec4> GetColors() override;
    std::vector<std::string> GetColorNames() override;

private:
    MeshReviewToolScene* Scene() const;
    MeshReviewToolLogic* Logic() const;
    void BeginReview();
};
