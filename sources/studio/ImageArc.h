#pragma once
#include "common/VeApi.h"

#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <vector>

class ImageRender;

// The preview thumbnails on an arc in front of the podium, at most a few slots at a time,
// scrolled by grabbing one and swiping it round the arc. It positions, shows and hides the
// panels of the image render's enabled sources; which exist is the previews' business.
// Main thread only.
class VE_API ImageArc
{
public:
    // previewFlips: the current preview's flag (the arc centre 0.1 rather than 0.3 up and
    // the panels' third axis flipped); absent reads as true, as both previews answer.
    explicit ImageArc(ImageRender* render) : ImageArc(render, {}) {}
    ImageArc(ImageRender* render, std::function<bool()> previewFlips);

    void SetVisible(bool visible) { m_visible = visible; }
    bool GetVisible() const { return m_visible; }
    void SetPanelCount(int count) { m_panelCount = count; }
    int GetPanelCount() const { return m_panelCount; }
    void SetCenter(const glm::vec3& centre) { m_centre = centre; }
    void SetOrientation(const glm::mat4& orientation) { m_orientation = orientation; }
    void SetRadius(float radius) { m_radius = radius; }
    void ResetAngles();
    const std::vector<float>& GetAngles() const { return m_angles; }
    // The first panel shown for a source.
    int GetFirstShown(int source) const;

    void SetFirstHandPosition(const glm::vec3& position) { m_firstHand = position; }
    void SetSecondHandPosition(const glm::vec3& position) { m_secondHand = position; }
    void SetGrabHand(bool first) { m_grabHand = first ? 1 : 0; }
    void BeginSwipe(const glm::vec3& position);
    float GetAccumulatedSwipe() const { return m_accumulatedSwipe; }

    void Update();

private:
    ImageRender* m_render;
    std::function<bool()> m_previewFlips;
    float m_radius = 0.6f;
    std::map<int, int> m_firstShown{{0, 0}, {1, 0}};
    int m_panelCount = 5;
    bool m_visible = false;
    std::vector<float> m_angles{130.0f, 110.0f, 90.0f, 70.0f, 50.0f};
    glm::vec3 m_centre{0.0f};
    glm::mat4 m_orientation{1.0f};
    glm::vec3 m_previousHand{0.0f};
    glm::vec3 m_firstHand{0.0f};
    glm::vec3 m_secondHand{0.0f};
    int m_grabHand = 1;
    float m_accumulatedSwipe = 0.0f;
};
