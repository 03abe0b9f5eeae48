#pragma once
// Stand-in for the common base of open projects until the projects provide it: only
// what the VR back ends call.
#include "projects/ITransformation.h"

class BaseProject
{
public:
    virtual ~BaseProject() = default;

    ITransformation* GetTransformation() const { return nullptr; }
};
