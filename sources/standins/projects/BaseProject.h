#pragma once
// Stand-in for the common base of open projects until the projects provide it: only
// the members other subsystems call.
#include "projects/ITransformation.h"

class BaseProject
{
public:
    virtual ~BaseProject() = default;

    ITransformation* GetTransformation() const { return nullptr; }
    // Whether this is the attached (second) project.
    bool GetIsAttached() const { return false; }
};
