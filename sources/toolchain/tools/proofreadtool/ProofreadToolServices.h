#pragma once
#include "toolchain/ToolModuleServices.h"

class BaseProject;
namespace Qe
{
class Camera;
}

// What the proofread tool needs of the application: the project placed in the room (whose
// skeleton it walks) and the camera the walk turns the project toward. The application's
// services object implements it under these names.
class ProofreadToolServices : public virtual ToolModuleServices
{
public:
    virtual BaseProject* GetProject() const = 0;
    virtual Qe::Camera* GetCamera() const = 0;
};
