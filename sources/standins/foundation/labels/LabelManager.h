#pragma once

class BaseProject;
class Core;
class GeometryRenderer;
class LabelTextureFactory;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the text labels of a project. None.
class LabelManager
{
public:
    explicit LabelManager(Core* /*core*/) {}
    void Update(BaseProject* /*project*/, GeometryRenderer* /*renderer*/,
                LabelTextureFactory* /*labels*/)
    {
    }
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
};
