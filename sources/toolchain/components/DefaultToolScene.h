#pragma once
#include "common/VeApi.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace Qe
{
class Camera;
class IMaterialFactory;
class Shader;
} // namespace Qe

// A node of a controller model moved by the controller's input: rotated about m_axisX by the
// input's first value times m_scale (radians), or moved along m_axisX and m_axisY.
struct VE_API MovingPart
{
    std::string m_nodeName;
    SceneNode* m_node = nullptr;
    float m_scale = 0.0f;
    glm::vec3 m_axisX{0.0f};
    glm::vec3 m_axisY{0.0f};
    int32_t m_translate = 0; // 0 rotate, 1 translate
    int32_t m_inputKind = 0; // 0 none, 1 axis, 2 button
    int32_t m_button = 0;
    glm::mat4 m_restTransform{1.0f};
    int32_t m_axisIndex = 0;
};

// The controller model of a scene and the description it is chosen and animated by.
struct VE_API ControllerModel
{
    std::shared_ptr<SceneNode> m_root;
    SceneNode* m_trackPip = nullptr;
    SceneNode* m_bodyHighlight = nullptr;
    SceneNode* m_indicator = nullptr;
    std::vector<MovingPart> m_movingParts;
    std::string m_viveModel;
    std::string m_oculusModelLeft;
    std::string m_oculusModelRight;
    std::string m_windowsModelLeft;
    std::string m_windowsModelRight;
    std::string m_reverbModelLeft;
    std::string m_reverbModelRight;
    std::string m_indicatorModel;
    std::vector<std::string> m_nodesToHide;
    bool m_trackPipVisible = false;
    // The two reasons the body lights up: the grab (what the hand hovers or holds) and the
    // tool's own state (the transformation tool while a project moves its surfaces only).
    bool m_highlighted = false;
    bool m_controllerHighlighted = false;
};

// Shows the controller a tool is held in: the model of the headset type and hand, placed at
// the controller every frame, its trigger, grip and stick moving with the input, the
// pointing indicator and the touch-pad marker, and the body's highlight drawn over
// everything. The base of every tool's scene; all scenes share one place in a tool's table.
class VE_API DefaultToolScene : public ToolchainComponent
{
public:
    explicit DefaultToolScene(Tool* tool) : ToolchainComponent(tool) {}
    ~DefaultToolScene() override;
    static int GetTypeIndex() { return TypeIndexOf<DefaultToolScene>(); }

    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    // The "handlePrimary" description and the highlight program.
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override { return false; }

    // The model of the hand for the headset type the back end reports (4 without one).
    virtual void LoadControllerModels(bool primary);
    // The controller into the queue, the highlight over it, then the queue drawn.
    virtual void Draw(RenderQueue& queue, const Qe::Camera* camera);
    std::shared_ptr<SceneNode> GetControllerModel() const { return m_model.m_root; }
    void SetHighlighted(bool highlighted) { m_model.m_highlighted = highlighted; }
    bool IsHighlighted() const { return m_model.m_highlighted; }
    // The grab flag: the body's highlight while the hand hovers or holds what it can move
    // (the object mover's objects, the transformation tool's projects).
    void SetGrabHighlight(bool on) { SetHighlighted(on); }
    bool GetGrabHighlight() const { return IsHighlighted(); }
    // The tool's flag, kept apart from the grab flag that the object mover sets and clears
    // every frame: the body lights up while either is on.
    void SetControllerHighlight(bool on) { m_model.m_controllerHighlighted = on; }
    bool GetControllerHighlight() const { return m_model.m_controllerHighlighted; }
    void SetIndicatorVisible(bool visible) { m_showIndicator = visible; }
    bool IsTraceModel() const;
    void DrawController(ControllerModel& model, const Qe::VR::IControllerPtr& device,
                        RenderQueue& queue, const Qe::Camera* camera);
    virtual void UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                       const Qe::VR::IControllerPtr& device);
    void SetTouched(const Qe::VR::IControllerPtr& device, bool touched);
    void DrawHighlightedSurfaces(const Qe::Camera* camera);

    void SetMaterialFactory(Qe::IMaterialFactory* factory) { m_materialFactory = factory; }
    const ControllerModel& GetModel() const { return m_model; }

protected:
    // Loads the model of the hand into `model` (the shared work of the scenes).
    void LoadModel(ControllerModel& model, bool primary);
    static Qe::Shader* HighlightProgram();

    Qe::IMaterialFactory* m_materialFactory = nullptr;
    bool m_showIndicator = false;
    ControllerModel m_model;
    Qe::Shader* m_highlightProgram = nullptr;
    RenderQueue m_highlightQueue;
    bool m_highlightPending = false;
};
