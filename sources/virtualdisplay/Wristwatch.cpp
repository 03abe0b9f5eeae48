#include "virtualdisplay/Wristwatch.h"

#include "configsettings/ConfigManager.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qetexture/TextureManager.h"
#include "virtualdisplay/WristwatchServices.h"

#include <ctime>
#include <string>

namespace
{
Wristwatch::LocalTime LocalClock()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min};
}

const char* const kDigitNodes[4] = {"segDisplay_0", "segDisplay_1", "segDisplay_2", "segDisplay_3"};
} // namespace

Wristwatch::Wristwatch(WristwatchServices* core)
    : m_core(core), m_renderQueue(std::make_unique<RenderQueue>()), m_clock(&LocalClock)
{
}

Wristwatch::~Wristwatch() = default;

void Wristwatch::Init()
{
    for (int32_t d = 0; d < 10; ++d)
        m_digits[size_t(d)] =
            TextureManager::Instance().GetTexture("7_segment_" + std::to_string(d) + ".pvr", true);
    ModelLoader loader;
    if (m_core)
        loader.SetMaterialFactory(m_core->GetMaterialFactory());
    m_model.reset(loader.Load("models/Wristwatch/Wristwatch.bdae", false));
    if (!m_model)
        return;
    m_model->UploadMeshes(true);
    for (auto [name, color] :
         {std::pair<const char*, glm::vec4>{"WatchBody", {0.3f, 0.3f, 0.3f, 1.0f}},
          {"WatchBody2", {0.0f, 0.0f, 0.0f, 1.0f}}})
        if (SceneNode* body = m_model->FindByName(name))
            for (RenderProxy& proxy : body->m_renderProxies)
                proxy.SetColor(color);
    for (size_t i = 0; i < 4; ++i)
        m_digitNodes[i] = m_model->FindByName(kDigitNodes[i]);
    m_model->m_localMatrices.front() = m_transform;
    m_model->MarkTransformDirty();
}

void Wristwatch::ShowDigit(int32_t node, int32_t digit)
{
    SceneNode* display = m_digitNodes[size_t(node)];
    if (!display || digit < 0 || digit > 9)
        return;
    for (RenderProxy& proxy : display->m_renderProxies)
    {
        const MaterialPtr& material = proxy.GetMaterial();
        if (!material)
            continue;
        if (material->m_textures.empty())
            material->m_textures.push_back(m_digits[size_t(digit)]);
        else
            material->m_textures[0] = m_digits[size_t(digit)];
    }
}

void Wristwatch::Update()
{
    const LocalTime now = m_clock();
    if (now.hour != m_shownHour)
    {
        if (m_shownHour < 0 || now.hour / 10 != m_shownHour / 10)
            ShowDigit(0, now.hour / 10);
        ShowDigit(1, now.hour % 10);
        m_shownHour = now.hour;
    }
    if (now.minute != m_shownMinute)
    {
        if (m_shownMinute < 0 || now.minute / 10 != m_shownMinute / 10)
            ShowDigit(2, now.minute / 10);
        ShowDigit(3, now.minute % 10);
        m_shownMinute = now.minute;
    }
}

glm::vec3 Wristwatch::WristOffset(int32_t controllerType, bool primaryWristHand)
{
    switch (controllerType)
    {
    case 0:
        return primaryWristHand ? glm::vec3(-0.03f, -0.02f, -0.01f)
                                : glm::vec3(-0.03f, 0.02f, -0.01f);
    case 2:
        return primaryWristHand ? glm::vec3(-0.03f, -0.15f, 0.0f)
                                : glm::vec3(-0.03f, 0.15f, -0.03f);
    case 3:
        return primaryWristHand ? glm::vec3(-0.03f, -0.05f, 0.0f) : glm::vec3(-0.03f, 0.05f, 0.0f);
    default:
        return primaryWristHand ? glm::vec3(-0.02f, -0.06f, 0.0f) : glm::vec3(-0.02f, 0.06f, 0.0f);
    }
}

void Wristwatch::UpdateTransform(const glm::mat4& pose)
{
    const glm::vec3 o =
        WristOffset(m_controllerType, ConfigManager::GetBoolVariable("isPrimaryWristHand"));
    m_transform = pose;
    m_transform[3] = pose[3] + o.x * pose[0] + o.y * pose[1] + o.z * pose[2];
    if (m_model)
    {
        m_model->m_localMatrices.front() = m_transform;
        m_model->MarkTransformDirty();
    }
}

glm::mat4 Wristwatch::GetTransform() const
{
    return m_transform;
}

void Wristwatch::Draw()
{
    Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr;
    if (!m_model || !camera)
        return;
    m_renderQueue->Add(m_model.get());
    m_renderQueue->Draw(camera);
}
