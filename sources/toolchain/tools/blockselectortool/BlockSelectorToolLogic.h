#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>

// The block selector's hand: every frame the tip marks the block under it in the current
// project's block selector, adds it while the trigger is held and removes it while the grip
// is held too; a marker at the tip shows the hand's mode, optionally as a sphere of one cell.
class VE_API BlockSelectorToolLogic : public ToolchainComponent
{
public:
    static int GetTypeIndex() { return TypeIndexOf<BlockSelectorToolLogic>(); }
    explicit BlockSelectorToolLogic(Tool* tool) : ToolchainComponent(tool) {}

    void Update(float seconds) override;

    void SetShowSize(bool show) { m_showSize = show; }
    bool GetShowSize() const { return m_showSize; }

    // The pick mode of a controller's button states: 1 while the grip is pressed, plus 2 while
    // the trigger is; touching alone counts for nothing.
    static int PickMode(const std::vector<int32_t>& buttons);
    // The marker's size: a point that shrinks while the trigger is held, or, with the cell
    // size shown, the world diameter of one cell of `cellSize` voxels.
    static float MarkerSize(bool showSize, bool triggerPressed, float cellSize,
                            const glm::vec3& voxelSize, float placementScale);

    static constexpr glm::ivec4 k_gripColor{255, 100, 150, 255};
    static constexpr glm::ivec4 k_color{100, 255, 100, 255};
    static constexpr float k_pressedPointSize = 0.0035f;
    static constexpr float k_pointSize = 0.005f;

private:
    void DrawTip(int mode);

    bool m_showSize = false;
};
