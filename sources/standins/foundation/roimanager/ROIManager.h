#pragma once
#include <cstdint>
#include <glm/glm.hpp>

class BaseProject;
class Core;
class GeometryRenderer;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the region of interest and the masks of a project. Mask id 1 is
// selected, no region is drawn, every mask is white; brush editing, colocalisation of
// channels 0 and 1.
class ROIManager
{
public:
    ROIManager(Core* /*core*/, bool /*attached*/) {}
    void Update(GeometryRenderer* /*renderer*/, BaseProject* /*project*/) {}
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
    uint16_t GetMaskID() const { return m_maskId; }
    void SetMaskID(uint16_t id) { m_maskId = id; }
    // Packed RGBA.
    uint32_t GetMaskColorByID(uint16_t /*id*/) const { return 0xFFFFFFFFu; }
    void SetPerformRoi(bool perform) { m_performRoi = perform; }
    bool GetPerformRoi() const { return m_performRoi; }
    bool GetIsRoiDrawn() const { return false; }
    bool GetShowRoi() const { return false; }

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

private:
    uint16_t m_maskId = 1;
    bool m_performRoi = false;
};
