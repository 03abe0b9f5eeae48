#pragma once
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetexture/Texture.h"

#include <glm/glm.hpp>

class GeometryRenderer;

// The short line with a length label (such as "2 mm") that captured images show at the
// bottom-left of the view: 1.5 cm of room just in front of the camera, labelled with how
// much of the data that length covers. Owned by the HUD, which places it. GL thread only.
class HudScaleBar
{
public:
    explicit HudScaleBar(GeometryRenderer* renderer);
    HudScaleBar(const HudScaleBar&) = delete;
    HudScaleBar& operator=(const HudScaleBar&) = delete;

    // Metres of data per room unit; the label counts voxels when `voxels`. The label is
    // rendered again only when the length changes.
    void SetLength(float length, bool voxels);
    // Empties the label, so that the bar is not drawn; the last length stays.
    void ReleaseLabel() { m_label.reset(); }
    bool HasLabel() const { return m_label != nullptr; }
    void SetAlternateColour(bool alternate) { m_alternateColour = alternate; }
    bool GetAlternateColour() const { return m_alternateColour; }
    // The bar along the transform's x axis from its origin, the label above it.
    void Draw(const glm::mat4& transform);

    const std::string& GetLabelText() const { return m_labelText; }
    float GetLengthRatio() const { return m_lengthRatio; }
    glm::ivec2 GetLabelSize() const { return m_labelSize; }

private:
    GeometryRenderer* m_renderer;
    LabelTextureFactory m_labels;
    glm::mat4 m_transform{1.0f};
    float m_lengthRatio = 0.0f;
    float m_lastLength = 0.0f;
    glm::ivec2 m_labelSize{0, 0};
    Qe::TexturePtr m_label;
    bool m_alternateColour = false;
    std::string m_labelText;
};
