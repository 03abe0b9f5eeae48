#include "toolchain/components/DefaultToolScene.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qeshader/ShaderUniforms.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/toolfactory/ToolParameter.h"

#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <pugixml.hpp>

namespace
{
MovingPart ReadMovingPart(const pugi::xml_node& element)
{
    const ToolParameterMap parameters = ReadToolParameters(element);
    MovingPart part;
    part.m_nodeName = parameters.Find("node").Get<std::string>();
    part.m_scale = parameters.Find("scale").Get<float>();
    part.m_translate = parameters.Find("transformType").Get<std::string>() == "rotate" ? 0 : 1;
    if (parameters.Contains("axis"))
        part.m_axisX = parameters.Find("axis").Get<glm::vec3>();
    else if (parameters.Contains("axis_x"))
        part.m_axisX = parameters.Find("axis_x").Get<glm::vec3>();
    if (parameters.Contains("axis_y"))
        part.m_axisY = parameters.Find("axis_y").Get<glm::vec3>();
    const std::string input = parameters.Find("input").Get<std::string>();
    if (input.rfind("axis", 0) == 0)
    {
        part.m_inputKind = 1;
        part.m_axisIndex = std::atoi(input.c_str() + 4);
    }
    else if (input.rfind("button", 0) == 0)
    {
        static const std::pair<const char*, int32_t> buttons[] = {
            {"Menu", Qe::VR::IController::Menu},
            {"Grip", Qe::VR::IController::Grip},
            {"Touchpad", Qe::VR::IController::Touchpad},
            {"Trigger", Qe::VR::IController::Trigger}};
        const std::string name = input.substr(6);
        for (const auto& [buttonName, button] : buttons)
            if (name == buttonName)
            {
                part.m_inputKind = 2;
                part.m_button = button;
            }
    }
    return part;
}

void DeleteTree(SceneNode* node)
{
    delete node;
}
} // namespace

DefaultToolScene::~DefaultToolScene() = default;

bool DefaultToolScene::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                     int32_t button)
{
    if (button == Qe::VR::IController::Touchpad)
        SetTouched(device, true);
    return false;
}

bool DefaultToolScene::OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                       int32_t button)
{
    if (button == Qe::VR::IController::Touchpad)
        SetTouched(device, false);
    return false;
}

void DefaultToolScene::ReadParameters(const pugi::xml_node& element)
{
    const pugi::xml_node handle = element.child("handlePrimary");
    if (handle)
    {
        const ToolParameterMap parameters = ReadToolParameters(handle);
        m_model.m_viveModel = parameters.Find("viveModel").Get<std::string>();
        m_model.m_oculusModelLeft = parameters.Find("oculusModelLeft").Get<std::string>();
        m_model.m_oculusModelRight = parameters.Find("oculusModelRight").Get<std::string>();
        m_model.m_windowsModelLeft = parameters.Find("windowsModelLeft").Get<std::string>();
        m_model.m_windowsModelRight = parameters.Find("windowsModelRight").Get<std::string>();
        m_model.m_reverbModelLeft = parameters.Find("reverbModelLeft").Get<std::string>();
        m_model.m_reverbModelRight = parameters.Find("reverbModelRight").Get<std::string>();
        if (parameters.Contains("indicator"))
            m_model.m_indicatorModel = parameters.Find("indicator").Get<std::string>();
        for (pugi::xml_node part : handle.child("MovingParts").children("part"))
            m_model.m_movingParts.push_back(ReadMovingPart(part));
        for (pugi::xml_node hide : handle.children("node_to_hide"))
            m_model.m_nodesToHide.emplace_back(hide.attribute("name").value());
    }
    // Without a GL context (tools read without a window) the first highlight fetches it.
    if (OpenGL::Get().IsLoaded())
        m_highlightProgram = HighlightProgram();
}

Qe::Shader* DefaultToolScene::HighlightProgram()
{
    return ShaderCache::Instance().GetProgram("HighlightedSurface.fs", "HighlightedSurface.vs");
}

void DefaultToolScene::LoadControllerModels(bool primary)
{
    LoadModel(m_model, primary);
}

void DefaultToolScene::LoadModel(ControllerModel& model, bool primary)
{
    Qe::VR::IVR* vr = m_tool->GetHost()->GetVR();
    const int32_t type = vr ? vr->GetDeviceType() : Qe::VR::OtherOpenVRHeadset;
    std::string file;
    std::string plane = "Plane001";
    switch (type)
    {
    case Qe::VR::HtcHeadset:
        file = model.m_viveModel;
        break;
    case Qe::VR::WindowsMixedRealityHeadset:
        file = primary ? model.m_windowsModelRight : model.m_windowsModelLeft;
        break;
    case Qe::VR::WindowsMixedRealityReverb:
        file = primary ? model.m_reverbModelRight : model.m_reverbModelLeft;
        plane = "cutplane_group1";
        break;
    default:
        file = primary ? model.m_oculusModelRight : model.m_oculusModelLeft;
        break;
    }
    model.m_root.reset();
    model.m_trackPip = model.m_bodyHighlight = model.m_indicator = nullptr;
    for (MovingPart& part : model.m_movingParts)
        part.m_node = nullptr;
    // Without a GL context (tools read without a window) nothing could draw a model.
    if (file.empty() || !OpenGL::Get().IsLoaded())
        return;
    ModelLoader loader;
    loader.SetMaterialFactory(m_materialFactory);
    SceneNode* root = loader.Load(file, true);
    if (!root)
        return;
    model.m_root = std::shared_ptr<SceneNode>(root, DeleteTree);
    if (!model.m_indicatorModel.empty())
    {
        ModelLoader indicatorLoader;
        indicatorLoader.SetMaterialFactory(m_materialFactory);
        if (SceneNode* indicator = indicatorLoader.Load(model.m_indicatorModel, true))
        {
            indicator->m_name = "indicator";
            root->AddChild(indicator);
        }
    }
    root->UploadMeshes(true);
    for (MovingPart& part : model.m_movingParts)
    {
        part.m_node = root->FindByName(part.m_nodeName);
        if (part.m_node)
            part.m_restTransform = part.m_node->m_localMatrices[0];
    }
    for (const std::string& name : model.m_nodesToHide)
        if (SceneNode* node = root->FindByName(name))
            node->m_visible = false;
    model.m_indicator = root->FindByName("indicator");
    model.m_trackPip = root->FindByName("track_pip_group1");
    model.m_bodyHighlight = root->FindByName("body_highlight");
    if (model.m_trackPip)
        model.m_trackPip->m_visible = false;
    if (model.m_bodyHighlight)
        model.m_bodyHighlight->m_visible = false;
    model.m_trackPipVisible = false;
    if (SceneNode* node = root->FindByName(plane))
        node->m_visible = false;
}

void DefaultToolScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    DrawController(m_model, m_tool->GetController(), queue, camera);
    DrawHighlightedSurfaces(camera);
    queue.Draw(camera);
}

bool DefaultToolScene::IsTraceModel() const
{
    return m_model.m_oculusModelLeft.find("trace") != std::string::npos;
}

void DefaultToolScene::DrawController(ControllerModel& model, const Qe::VR::IControllerPtr& device,
                                      RenderQueue& queue, const Qe::Camera*)
{
    if (model.m_indicator)
        model.m_indicator->m_visible = m_showIndicator;
    UpdateControllerModel(model, queue, device);
    if ((model.m_highlighted || model.m_controllerHighlighted) && model.m_bodyHighlight &&
        model.m_root)
    {
        m_highlightQueue.Add(model.m_bodyHighlight);
        m_highlightPending = true;
    }
    else
    {
        m_highlightPending = false;
    }
}

void DefaultToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                             const Qe::VR::IControllerPtr& device)
{
    if (!device || !model.m_root)
        return;
    const Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    const glm::vec3 w = world.TransformPoint(device->GetPosition());
    const glm::mat4 r = world.GetRotationMatrix() * device->GetOrientation();
    model.m_root->m_localMatrices[0] = glm::translate(glm::mat4(1.0f), w) * r;
    model.m_root->MarkTransformDirty();
    const std::vector<Qe::VR::IController::Axis>& axes = device->GetAxes();
    const std::vector<int32_t>& buttons = device->GetButtonStates();
    for (MovingPart& part : model.m_movingParts)
    {
        if (!part.m_node)
            continue;
        glm::vec2 input(0.0f);
        if (part.m_inputKind == 1 && part.m_axisIndex >= 0 &&
            size_t(part.m_axisIndex) < axes.size())
            input = glm::vec2(axes[size_t(part.m_axisIndex)].first,
                              axes[size_t(part.m_axisIndex)].second);
        else if (part.m_inputKind == 2 && part.m_button >= 0 &&
                 size_t(part.m_button) < buttons.size())
            input.x =
                (buttons[size_t(part.m_button)] & Qe::VR::IController::kPressed) ? 1.0f : 0.0f;
        glm::mat4 local = part.m_restTransform;
        if (part.m_translate == 0)
        {
            if (input.x != 0.0f && glm::length(part.m_axisX) > 0.0f)
                local = glm::rotate(local, input.x * part.m_scale, part.m_axisX);
        }
        else
        {
            local = glm::translate(local, input.x * part.m_scale * part.m_axisX);
            local = glm::translate(local, input.y * part.m_scale * part.m_axisY);
        }
        part.m_node->m_localMatrices[0] = local;
        part.m_node->MarkTransformDirty();
    }
    if (model.m_trackPip)
        model.m_trackPip->m_visible = model.m_trackPipVisible;
    queue.Add(model.m_root.get());
}

void DefaultToolScene::SetTouched(const Qe::VR::IControllerPtr&, bool touched)
{
    m_model.m_trackPipVisible = touched;
}

void DefaultToolScene::DrawHighlightedSurfaces(const Qe::Camera* camera)
{
    if (!m_highlightPending)
        return;
    if (!m_highlightProgram)
        m_highlightProgram = HighlightProgram();
    auto& gl = OpenGL::Get();
    GLint depthFunc = GL_LESS;
    gl.GetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    const GLboolean culling = gl.IsEnabled(GL_CULL_FACE);
    gl.Disable(GL_CULL_FACE);
    gl.DepthFunc(GL_ALWAYS);
    gl.DepthMask(GL_TRUE);
    m_highlightProgram->Use();
    ShaderUniforms::SetFloat(*m_highlightProgram, "u_instanced", 1.0f);
    ShaderUniforms::SetVec4(*m_highlightProgram, "u_highlightColor",
                            glm::vec4(1.0f, 0.6f, 0.02f, 1.0f));
    ShaderUniforms::SetFloat(*m_highlightProgram, "u_mode", 1.0f);
    m_highlightQueue.DrawWithShader(camera, m_highlightProgram, false);
    ShaderUniforms::SetFloat(*m_highlightProgram, "u_mode", 0.0f);
    m_highlightQueue.DrawWithShader(camera, m_highlightProgram, true);
    // The state as it was: the frame's later draws expect their own culling.
    if (culling)
        gl.Enable(GL_CULL_FACE);
    gl.DepthFunc(GLenum(depthFunc));
    m_highlightPending = false;
}
