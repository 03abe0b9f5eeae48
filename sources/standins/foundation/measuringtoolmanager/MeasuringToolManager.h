#pragma once
#include "interactiveobject/InteractiveObject.h"

#include <memory>

class BaseProject;
class Core;
class GeometryRenderer;
class LabelTextureFactory;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the angle and length measurements and the scale bar of a project. No
// measurements; the scale bar is a plain interactive object.
class MeasuringToolManager
{
public:
    void InjectCore(Core* /*core*/) {}
    void Update(GeometryRenderer* /*renderer*/, BaseProject* /*project*/,
                LabelTextureFactory* /*labels*/)
    {
    }
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
    const InteractiveObjectPtr& GetScaleBar() const { return m_scaleBar; }
    void ResetScaleBar() { ++m_resets; }
    int GetResetCount() const { return m_resets; }

private:
    InteractiveObjectPtr m_scaleBar = std::make_shared<InteractiveBox>();
    int m_resets = 0;
};
