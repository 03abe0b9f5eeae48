#pragma once
#include "common/VeApi.h"
#include "qeframework/qeshader/Shader.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace pugi
{
class xml_node;
}

// A value block: 32-bit words, each a float32 or (integer and sampler types) an int32;
// matrices column by column.
using ShaderValueBlock = std::vector<uint32_t>;

// One uniform of a material's program: where its value sits in a value block (the
// material's own, or the registry's global block when the global flag is set) and how
// it is uploaded.
struct VE_API ShaderParameter
{
    static constexpr uint32_t kGlobalFlag = 0x80000000u;

    int32_t location = -1;
    int32_t type = 0;
    int32_t size = 0;
    uint32_t offsetAndGlobal = 0; // bits 0-30 the word offset, bit 31 global

    int32_t GetType() const { return type; }
    uint32_t GetOffset() const { return offsetAndGlobal & ~kGlobalFlag; }
    bool IsGlobal() const { return (offsetAndGlobal & kGlobalFlag) != 0; }

    // Words a value of the type takes (0 for types that are not uploaded).
    static uint32_t ComponentCount(int32_t type);

    // Typed setters write the value's components at the offset of the given block (the
    // global flag is not looked at). A setter of the wrong type is a programming error
    // and stops the program, naming the accepted types.
    void SetInt(ShaderValueBlock& block, int32_t value) const;
    void SetFloat(ShaderValueBlock& block, float value) const;
    void SetVec2(ShaderValueBlock& block, const glm::vec2& value) const;
    void SetVec3(ShaderValueBlock& block, const glm::vec3& value) const;
    void SetVec4(ShaderValueBlock& block, const glm::vec4& value) const;
    void SetMat3(ShaderValueBlock& block, const glm::mat3& value) const;
    void SetMat4(ShaderValueBlock& block, const glm::mat4& value) const;

    // Uploads the value (from the global block when the flag is set) to the location
    // in the current program; types without an upload are skipped.
    void Apply(const ShaderValueBlock& material, const ShaderValueBlock& globals) const;
    // Reads the element's "value" as its "type" says into the block at the offset.
    VE_INTERNAL void ParseValue(const pugi::xml_node& element, ShaderValueBlock& block) const;
};
