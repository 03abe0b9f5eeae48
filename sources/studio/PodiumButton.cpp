#include "studio/PodiumButton.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveObject.h"
#include "qeframework/qescene/SceneNode.h"
#include "studio/PodiumServices.h"

#include <cmath>

PodiumButton::PodiumButton(PodiumServices* services, SceneNode* model)
    : m_services(services), m_sphere(std::make_shared<InteractiveFixedSphere>()), m_model(model)
{
    m_sphere->SetRadius(k_grabRadius);
    // Hidden until the podium shows it: nothing to grab before the first update.
    m_sphere->SetEnabled(false);
}

PodiumButton::~PodiumButton() = default;

void PodiumButton::SetLabel(const std::string& text, const std::string& font)
{
    if (text == m_labelText && m_label)
        return;
    m_labelText = text;
    if (m_services)
        m_label = m_services->GetLabel(text, font, m_labelSize);
}

void PodiumButton::SetCallback(std::function<void()> action)
{
    m_sphere->SetOnGrab(std::move(action));
}

void PodiumButton::SetVisible(bool visible)
{
    m_visible = visible;
    m_sphere->SetEnabled(visible);
}

glm::vec3 PodiumButton::ArcPoint(const glm::vec3& podiumPosition, const glm::mat4& frame,
                                 float angle, float radius, float height)
{
    const glm::vec3 right(frame[0]), facing(frame[1]), up(frame[2]);
    const float a = glm::radians(angle);
    // The right axis turned by the angle about up (up x right is the facing axis).
    const glm::vec3 turned = std::cos(a) * right + std::sin(a) * facing;
    return podiumPosition - 0.6f * facing + height * up + radius * turned + glm::vec3(frame[3]);
}

void PodiumButton::Update(const glm::vec3& podiumPosition, int /*index*/)
{
    if (!m_visible)
        return;
    glm::vec3 at = ArcPoint(podiumPosition, m_frame, m_angle, m_radius, 0.0f);
    glm::mat4 model(m_frame[0], m_frame[1], m_frame[2], glm::vec4(at, 1.0f));
    if (m_explicitPosition)
    {
        at = glm::vec3(m_angle, m_radius, m_height);
        m_sphere->SetTransform(at, glm::mat4(glm::mat3(m_frame)));
        model[3] = glm::vec4(at, 1.0f);
    }
    else
        m_sphere->SetTransform(at, glm::mat4(1.0f));
    m_position = at;

    GeometryRenderer* renderer = m_services ? m_services->GetGeometryRenderer() : nullptr;
    if (m_drawsModel)
    {
        if (m_model)
        {
            m_model->MarkTransformDirty();
            m_model->m_localMatrices.push_back(model);
            for (const char* part : {"Sphere", "Cylinder", "Cylinder.001"})
                if (SceneNode* node = m_model->FindByName(part);
                    node && !node->m_renderProxies.empty())
                    node->m_renderProxies.front().AddInstanceColor(
                        std::string(part) == "Sphere" ? m_color : glm::vec4(1.0f));
        }
    }
    else if (renderer)
    {
        const glm::vec4 c = m_color * 255.0f;
        renderer->AddVertex(at, m_sphereSize, glm::ivec4(int(c.r), int(c.g), int(c.b), int(c.a)));
        renderer->EmitSWCSpheres();
    }
    if (m_hasLabel && m_label && renderer)
    {
        const glm::vec3 labelAt = m_explicitPosition
                                      ? at + glm::vec3(m_frame[3]) + 0.025f * glm::vec3(m_frame[1])
                                      : ArcPoint(podiumPosition, m_frame, m_angle, m_radius, 0.05f);
        renderer->SetBillboardTexture(m_label, m_labelSize, m_labelSize / 2);
        renderer->AddVertex(labelAt, 0.0005f, glm::ivec4(255));
        renderer->EmitBillboards();
    }
}
