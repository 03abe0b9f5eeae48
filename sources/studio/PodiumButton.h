#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>

class InteractiveFixedSphere;
class PodiumServices;
class SceneNode;

// One spherical push button of the podium: a sphere to grab on an arc in front of the
// presenter (or at an explicit world position), drawn as an instance of the shared button
// model (or as a plain sphere), with an optional text label above it. Main thread only.
class VE_API PodiumButton
{
public:
    static constexpr float k_grabRadius = 0.045f;

    PodiumButton(PodiumServices* services, SceneNode* model);
    ~PodiumButton();
    PodiumButton(const PodiumButton&) = delete;
    PodiumButton& operator=(const PodiumButton&) = delete;

    // Renders the label at 72 DPI in the font style (labels are cached by the factory, so
    // setting the same text again renders nothing new).
    void SetLabel(const std::string& text, const std::string& font = "Medium");
    const std::string& GetLabel() const { return m_labelText; }
    // The action runs when a hand that grabbed the sphere lets it go.
    void SetCallback(std::function<void()> action);
    // Places the button on the podium's arc and queues it for drawing.
    void Update(const glm::vec3& podiumPosition, int index);

    const std::shared_ptr<InteractiveFixedSphere>& GetSphere() const { return m_sphere; }
    void SetColor(const glm::vec4& colour) { m_color = colour; }
    const glm::vec4& GetColor() const { return m_color; }
    void SetArc(float angle, float radius)
    {
        m_angle = angle;
        m_radius = radius;
    }
    float GetAngle() const { return m_angle; }
    float GetRadius() const { return m_radius; }
    void SetFrame(const glm::mat4& frame) { m_frame = frame; }
    void SetHasLabel(bool hasLabel) { m_hasLabel = hasLabel; }
    bool GetHasLabel() const { return m_hasLabel; }
    void SetVisible(bool visible);
    bool GetVisible() const { return m_visible; }
    void SetExplicitPosition(const glm::vec3& position)
    {
        m_angle = position.x;
        m_radius = position.y;
        m_height = position.z;
        m_explicitPosition = true;
    }
    bool GetHasExplicitPosition() const { return m_explicitPosition; }
    void SetDrawsModel(bool drawsModel) { m_drawsModel = drawsModel; }
    bool GetDrawsModel() const { return m_drawsModel; }
    void SetSphereSize(float size) { m_sphereSize = size; }
    // Where the button was placed in its last update.
    const glm::vec3& GetPosition() const { return m_position; }

    // A point on the podium's arc for (angle in degrees from the frame's right axis about
    // its up axis, radius, height): the arc's centre lies 0.6 behind the podium position.
    static glm::vec3 ArcPoint(const glm::vec3& podiumPosition, const glm::mat4& frame, float angle,
                              float radius, float height);

private:
    PodiumServices* m_services;
    std::shared_ptr<InteractiveFixedSphere> m_sphere;
    Qe::TexturePtr m_label;
    glm::ivec2 m_labelSize{0};
    std::string m_labelText;
    glm::vec4 m_color{1.0f, 0.0f, 0.0f, 1.0f};
    float m_angle = 0.0f, m_radius = 0.0f, m_height = 0.0f;
    glm::mat4 m_frame{1.0f};
    bool m_hasLabel = false;
    bool m_visible = false;
    bool m_explicitPosition = false;
    bool m_drawsModel = true;
    SceneNode* m_model;
    float m_sphereSize = 0.03f;
    glm::vec3 m_position{0.0f};
};
