#pragma once

class BaseProject;
class VoxelProject;

// What the combined reader asks of the application (Core implements it): the two open
// projects it reads as one.
class CombinedReaderServices
{
public:
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;

protected:
    ~CombinedReaderServices() = default;
};
