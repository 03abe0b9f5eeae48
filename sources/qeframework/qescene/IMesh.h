#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <memory>

class MeshCollider;
namespace Qe
{
class Shader;
}

// The ten operations a render proxy calls on what it draws: the framework's Mesh, the
// surface meshes of the mesh manager and the screen quad implement them.
class VE_API IMesh
{
public:
    virtual ~IMesh() = default;

    virtual void Draw(Qe::Shader* shader) = 0;
    virtual void Reserved() = 0;
    // The arrays stay the caller's until the next upload has run.
    virtual void SetInstanceMatrices(const float* matrices) = 0;
    virtual void SetInstanceColors(const float* colors) = 0;
    virtual void SetInstanceCount(int32_t count) = 0;
    virtual void PushToVideoMemory(bool freeCpuCopy, bool nodeFlag) = 0;
    virtual void UploadInstanceMatrices() = 0;
    virtual void UploadInstanceColors() = 0;
    virtual MeshCollider* GetCollider() = 0;
    virtual bool IsValid() = 0;
};

using IMeshPtr = std::shared_ptr<IMesh>;
