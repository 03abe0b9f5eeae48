#pragma once
#include <cstdint>

class BaseProject;
class Core;
class GeometryRenderer;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the region of interest and the masks of a project. Mask id 1 is
// selected, no region is drawn, every mask is white.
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

private:
    uint16_t m_maskId = 1;
    bool m_performRoi = false;
};
