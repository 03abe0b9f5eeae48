#pragma once
#include "common/VeApi.h"
#include "qeframework/qematerials/Material.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <string>

// One channel of a model's material description: kind 2 is a texture, 1 a given value.
struct MaterialChannel
{
    int32_t kind = 0;
    glm::vec4 color{0.0f};
    float scalar = 0.0f;
    std::string texture;
};

// A material as a model file describes it: ten channels numbered 0 to 9, a leading
// integer the loader keeps but does not interpret, and the loading node's model flag.
struct ModelMaterialDescription
{
    int32_t leading = 0;
    MaterialChannel channels[10];
    bool modelFlag = false;
};

namespace Qe
{
// Makes the material of one part of a loaded model from its description; the
// application's factory chooses among the templates of "Materials.xml".
class VE_API IMaterialFactory
{
public:
    virtual ~IMaterialFactory() = default;
    virtual MaterialPtr CreateMaterial(const ModelMaterialDescription& description,
                                       const std::string& symbol) = 0;
};
} // namespace Qe
