#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiElement.h"

#include <vector>

// A display-only element that hands its bins to its shader ("u_histogram[0]", an array of
// vec4), with a colour matrix ("u_colorMatrix") and two thresholds ("u_xThresholds",
// smaller first). Copies made by CloneTree are plain elements.
class VE_API Histogram : public GuiElement
{
public:
    Histogram();
    void Draw(const glm::mat4& viewProjection, bool recurse) override;

    void SetValues(const std::vector<glm::vec4>& bins) { m_bins = bins; }
    const std::vector<glm::vec4>& GetValues() const { return m_bins; }
    void SetColorMatrix(const glm::mat4& matrix) { m_colorMatrix = matrix; }
    const glm::mat4& GetColorMatrix() const { return m_colorMatrix; }
    void SetXThresholds(const glm::vec2& thresholds);
    const glm::vec2& GetXThresholds() const { return m_xThresholds; }

private:
    std::vector<glm::vec4> m_bins;
    glm::mat4 m_colorMatrix{1.0f};
    glm::vec2 m_xThresholds{0.0f, 1.0f};
};
