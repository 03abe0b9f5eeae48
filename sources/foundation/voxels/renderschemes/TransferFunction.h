#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qetexture/Texture.h"

#include <glm/vec3.hpp>
#include <utility>
#include <vector>

// Colour points (position, colour) and opacity points (position, opacity) of a transfer
// function; positions, colour components and opacities lie in [0, 1].
using TransferFunctionColors = std::vector<std::pair<float, glm::vec3>>;
using TransferFunctionOpacities = std::vector<std::pair<float, float>>;

// The user-edited colour table of the volume shaders: colour points and opacity points,
// kept in insertion order and baked into a table of 255 RGBA8 entries (one column,
// position 0 in the last row). Every change of the points bakes the table again.
// Copies share the GL texture that Apply fills. GL work on the thread of the context.
class VE_API TransferFunction
{
public:
    static constexpr int k_tableSize = 255;

    // No points; a zero table that is not baked.
    TransferFunction();
    TransferFunction(const TransferFunctionColors& colors,
                     const TransferFunctionOpacities& opacities);

    TransferFunctionColors GetColors() const { return m_colors; }
    TransferFunctionOpacities GetOpacities() const { return m_opacities; }
    // A copy of the baked table (shares the pixels).
    Raster GetRaster() const { return m_raster; }

    // Appends (1.0, colour).
    void AddColor(const glm::vec3& color);
    // Appends (position, opacity): note the argument order.
    void AddOpacity(float opacity, float position);
    // Index outside [0, count): nothing changes (the table is still baked).
    void RemoveColor(int index);
    void RemoveOpacity(int index);
    void SetColor(int index, const glm::vec3& color);
    void SetColorPosition(int index, float position);
    void SetOpacity(int index, float opacity);
    void SetOpacityPosition(int index, float position);
    // Replaces both lists unless the function is locked, when nothing changes.
    void SetPoints(const TransferFunctionColors& colors,
                   const TransferFunctionOpacities& opacities);
    // While an editor drags a point of the function, whole replacements (a preset chosen,
    // a shared function received) wait: they would pull the point from under the hand.
    void SetLocked(bool locked) { m_locked = locked; }
    bool IsLocked() const { return m_locked; }

    // Bakes the points into the table.
    void UpdateRaster();
    // Turns on alpha blending and puts the table on texture unit 5 (linear, clamped);
    // unit 0 is active afterwards. The same GL texture serves every call.
    void Apply();

private:
    Raster m_raster;
    TransferFunctionColors m_colors;
    TransferFunctionOpacities m_opacities;
    Qe::TexturePtr m_texture;
    bool m_locked = false;
};
