#include "toolchain/tools/toolshared/DialToolScene.h"

#include "qeframework/qescene/SceneNode.h"

SceneNode* TakeDisplayNode(const ControllerModel& model)
{
    SceneNode* display = model.m_root ? model.m_root->FindByName("display") : nullptr;
    if (display)
        display->m_visible = false;
    return display;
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
