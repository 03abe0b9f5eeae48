#pragma once
#include <glm/glm.hpp>

// Stand-in: a project's region-of-interest manager, as far as the octree driver's mask
// and statistics code calls it. Brush editing, colocalisation of channels 0 and 1, and no
// state of its own.
class ROIManager
{
public:
    // 0 brush editing.
    int GetMaskEditMode() const { return 0; }
    void SetMaskEditMode(int /*mode*/) {}
    glm::ivec2 GetColocChannels() const { return {0, 1}; }
    void SetAreMenusDirty(bool /*first*/, bool /*second*/) {}
    void SetIsRoiDrawn(bool /*drawn*/) {}
    void SetRoiBB(const glm::vec3& /*min*/, const glm::vec3& /*max*/, bool /*flag*/) {}
    void SetEnableResizingForMaskOctree(bool /*enable*/) {}
    void SetLocked(bool /*locked*/) {}
    void SelectRoiByID(int /*id*/) {}
    void SetShowRoi(bool /*show*/) {}
};
