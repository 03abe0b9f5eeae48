#pragma once

namespace Qe
{
class Camera;
class IMaterialFactory;
} // namespace Qe

// What the wristwatch calls of the application (Core implements it): the camera it is
// drawn for and the material factory of its model. Either may be null; the watch then
// draws nothing, or loads its model with the loader's default materials.
class WristwatchServices
{
public:
    virtual Qe::Camera* GetCamera() const = 0;
    virtual Qe::IMaterialFactory* GetMaterialFactory() const = 0;

protected:
    ~WristwatchServices() = default;
};
