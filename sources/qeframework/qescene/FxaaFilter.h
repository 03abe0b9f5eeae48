#pragma once
#include "common/VeApi.h"
#include "qeframework/qescene/ScreenQuad.h"
#include "qeframework/qeshader/Shader.h"

#include <glm/glm.hpp>
#include <memory>
#include <unordered_map>
#include <vector>

// The full-screen anti-aliasing step at the end of the monitor view: redraws a copy of the
// finished image (bound by the caller on texture unit 0) through "FxaaFilter.vs/.fs" onto
// the current framebuffer, when the setting "FXAA" is on. GL thread.
class VE_API FxaaFilter
{
public:
    static constexpr int kFxaa = 1;

    FxaaFilter() = default;
    ~FxaaFilter();
    FxaaFilter(const FxaaFilter&) = delete;
    FxaaFilter& operator=(const FxaaFilter&) = delete;

    // Adds the FXAA pass (each call adds one) and builds the quad.
    void Init();
    // The FXAA switch from the setting "FXAA".
    void UpdateEnabled();
    bool IsAnyEnabled() const;
    void SetEnabled(int kind, bool enabled) { m_enabled[kind] = enabled; }
    // The filtered image's size in pixels.
    void SetTextureSize(const glm::vec2& size) { m_textureSize = size; }
    // Runs the enabled passes; leaves sRGB conversion on and depth writes as they were.
    void Draw();

    struct Pass
    {
        Qe::Shader* program = nullptr;
        int kind = 0;
    };
    std::vector<Pass> m_passes;
    std::unordered_map<int, bool> m_enabled;
    std::unique_ptr<ScreenQuad> m_quad;
    glm::vec2 m_textureSize{0.0f};
};
