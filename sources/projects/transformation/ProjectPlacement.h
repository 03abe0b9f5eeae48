#pragma once

class ITransformation;

// A project as the components that draw at its place ask for it: its placement in the
// room. Every project implements it.
class ProjectPlacement
{
public:
    // Null before the project has made its placement.
    virtual ITransformation* GetTransformation() const = 0;

protected:
    ~ProjectPlacement() = default;
};
