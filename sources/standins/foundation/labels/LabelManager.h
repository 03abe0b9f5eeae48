#pragma once

class BaseProject;
class ProjectServices;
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
    explicit LabelManager(ProjectServices* /*core*/) {}
    void Update(BaseProject* /*project*/, GeometryRenderer* /*renderer*/,
                LabelTextureFactory* /*labels*/)
    {
    }
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
};
