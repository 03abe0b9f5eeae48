#include "toolchain/tools/toolshared/DialToolScene.h"

#include "qeframework/qescene/SceneNode.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

SceneNode* TakeDisplayNode(const ControllerModel& model)
{
    SceneNode* display = model.m_root ? model.m_root->FindByName("display") : nullptr;
    if (display)
        display->m_visible = false;
    return display;
}

void PadNodes::Find(const ControllerModel& model)
{
    SceneNode* root = model.m_root.get();
    m_trackpad = root ? root->FindByName("trackpad") : nullptr;
    m_arrow = root ? root->FindByName("arrow") : nullptr;
}

void PadNodes::Rest()
{
    for (SceneNode* node : {m_arrow, m_trackpad})
        if (node)
        {
            node->m_localMatrices.assign(1, glm::mat4(1.0f));
            node->MarkTransformDirty();
        }
}

void PadNodes::Follow(const TwoRingTouchpadDial& dial)
{
    const glm::mat4 flip =
        glm::rotate(glm::mat4(1.0f), dial.GetFlipAngle(), glm::vec3(1.0f, 0.0f, 0.0f));
    const float turn = dial.GetActivePage() == 1 ? -dial.GetAngle(1) : dial.GetAngle(0);
    if (m_trackpad)
    {
        m_trackpad->m_localMatrices.assign(
            1, flip * glm::rotate(glm::mat4(1.0f), turn, glm::vec3(0.0f, 0.0f, 1.0f)));
        m_trackpad->MarkTransformDirty();
    }
    if (m_arrow)
    {
        m_arrow->m_localMatrices.assign(1, flip);
        m_arrow->MarkTransformDirty();
    }
}

void HeldPadTouch::Begin(const Qe::VR::IControllerPtr& device)
{
    m_device = device;
    m_seconds = 0.0f;
    m_taken = false;
}

void HeldPadTouch::End(TwoRingTouchpadDial& dial)
{
    m_device.reset();
    m_taken = false;
    m_seconds = 0.0f;
    dial.EndTouch();
}

void HeldPadTouch::Hold(TwoRingTouchpadDial& dial, float seconds, float holdSeconds, HandOver at)
{
    if (m_taken || !m_device)
        return;
    m_seconds += seconds;
    if (m_seconds <= holdSeconds)
        return;
    const auto& axes = m_device->GetAxes();
    glm::vec2 position = axes.empty() ? glm::vec2(0.0f) : glm::vec2(axes[0].first, axes[0].second);
    const bool offCentre = glm::length(position) > 0.001f;
    if (at == AtDirection && offCentre)
        position = glm::normalize(position);
    else if (at == AtTouchOffCentre && !offCentre)
        position = glm::vec2(0.0f);
    dial.BeginTouch(position);
    m_taken = true;
    m_seconds = 0.0f;
}

template <typename Dial>
bool BasicDialToolScene<Dial>::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                             int32_t button)
{
    if (button != Qe::VR::IController::Touchpad)
        return true;
    SetTouched(device, true);
    glm::vec2 position(0.0f);
    if (device && !device->GetAxes().empty())
        position = glm::vec2(device->GetAxes()[0].first, device->GetAxes()[0].second);
    m_dial.BeginTouch(position);
    return true;
}

template <typename Dial>
bool BasicDialToolScene<Dial>::OnButtonUntouch(Qe::VR::IControllerPtr device,
                                               Qe::VR::IControllerPtr, int32_t button)
{
    if (button != Qe::VR::IController::Touchpad)
        return true;
    SetTouched(device, false);
    m_dial.EndTouch();
    return true;
}

template <typename Dial> void BasicDialToolScene<Dial>::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_displayNode = TakeDisplayNode(m_model);
}

template class BasicDialToolScene<TouchpadDial>;
template class BasicDialToolScene<TwoRingTouchpadDial>;
