#include "tutorial/Tutorial.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/ToolchainHost.h"

#include <climits>
#include <cstdlib>
#include <pugixml.hpp>

namespace
{
// An integer attribute as the tool document reads them: C conversion, 0 when missing or not
// a number, clamped to the 32-bit range.
int32_t IntAttribute(const pugi::xml_node& node, const char* name)
{
    const long value = std::strtol(node.attribute(name).value(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

bool BoolAttribute(const pugi::xml_node& node, const char* name)
{
    switch (node.attribute(name).value()[0])
    {
    case '1':
    case 't':
    case 'T':
    case 'y':
    case 'Y':
        return true;
    default:
        return false;
    }
}

const glm::ivec2 kLabelSize(900, 300);
} // namespace

Tutorial& Tutorial::Instance()
{
    static Tutorial tutorial;
    return tutorial;
}

void Tutorial::Init(ToolchainHost* host)
{
    m_host = host;
    Load();
}

void Tutorial::Load()
{
    Qe::FileHandle file = Qe::FileSystem::OpenFile(kFileName);
    if (!file.Valid())
    {
        VE_LOG_ERROR("Missing file: %s", kFileName);
        return;
    }
    LoadFromText(file.ReadAllText());
}

void Tutorial::LoadFromText(const std::string& text)
{
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());
    m_steps.clear();
    for (pugi::xml_node step : document.child("tutorial").children("step"))
    {
        TutorialStep s;
        s.m_name = step.attribute("name").value();
        s.m_durationMs = IntAttribute(step, "duration");
        s.m_text = step.attribute("text").value();
        s.m_endEvent = step.attribute("endevent").value();
        for (pugi::xml_node mark : step.children("var"))
            s.m_marks[mark.attribute("name").value()] = BoolAttribute(mark, "value");
        m_steps.push_back(std::move(s));
    }
    m_currentStep = 0;
}

void Tutorial::Start()
{
    m_running = true;
    m_currentStep = 0;
    m_elapsedMs = 0;
}

bool Tutorial::HasCurrentStep() const
{
    return m_currentStep >= 0 && size_t(m_currentStep) < m_steps.size();
}

bool Tutorial::IsButtonHighlighted(const std::string& name) const
{
    if (!m_running || !HasCurrentStep())
        return false;
    const auto& marks = m_steps[size_t(m_currentStep)].m_marks;
    auto it = marks.find(name);
    return it != marks.end() && it->second;
}

void Tutorial::OnEvent(const std::string& name)
{
    if (!m_running || !HasCurrentStep())
        return;
    if (name == m_steps[size_t(m_currentStep)].m_endEvent)
    {
        m_elapsedMs = 0;
        ++m_currentStep;
    }
    if (size_t(m_currentStep) == m_steps.size())
    {
        m_elapsedMs = 0;
        m_running = false;
        m_currentStep = 0;
    }
}

void Tutorial::Update(float seconds)
{
    // Truncated per frame: frames shorter than a millisecond add nothing.
    const double added = double(seconds) * 1000.0;
    if (added > 0.0 && added < double(INT32_MAX - m_elapsedMs))
        m_elapsedMs += int32_t(added);
    if (!m_running)
        return;
    if (!HasCurrentStep())
    {
        m_running = false;
        m_currentStep = 0;
        m_elapsedMs = 0;
        return;
    }
    const TutorialStep& step = m_steps[size_t(m_currentStep)];
    if (!step.m_text.empty())
        ShowText(step.m_text);
    if (step.m_durationMs != 0 && m_elapsedMs > step.m_durationMs)
    {
        ++m_currentStep;
        m_elapsedMs = 0;
    }
}

void Tutorial::ShowText(const std::string& text)
{
    GeometryRenderer* renderer = m_host ? m_host->GetGeometryRenderer() : nullptr;
    if (!renderer)
        return;
    Qe::TexturePtr texture = m_host->GetLabelTexture(
        text, glm::vec4(255.0f), glm::vec4(0.4f, 0.4f, 0.4f, 0.1f), 3, kLabelSize);
    const Qe::VRWorldTransform& world = m_host->GetVRWorldTransform();
    // One unit along the world transform's negative z axis from the tracked point.
    const glm::vec3 position = world.GetTrackedWorldPosition() - glm::vec3(world.GetMatrix()[2]);
    renderer->AddVertex(position, 0.0012f, glm::ivec3(255));
    renderer->SetBillboardTexture(texture, kLabelSize, kLabelSize / 2);
    renderer->EmitBillboards();
}
