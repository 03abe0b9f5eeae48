#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiActor.h"
#include "qeframework/qescene/RenderProxy.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace Qe
{
class EventManager;
}

// The surface a GUI tree is laid out for. GUI space has y up; the root covers
// (-H·A, H) to (H·A, -H). A length of v points is v / pointScale pixels.
struct GuiViewport
{
    float halfHeight = 1.0f; // H
    float aspect = 1.0f;     // A, width / height
    int32_t widthPixels = 1;
    int32_t heightPixels = 1;
    float pointScaleX = 1.0f;
    float pointScaleY = 1.0f;
};

// One placement rule of an element inside its parent's rectangle.
struct VE_API LayoutRule
{
    enum Kind : int32_t
    {
        Other = 0, // any other key: ignored by layout
        Left = 1,
        Right = 2,
        Width = 3,
        Top = 4,
        Bottom = 5,
        Height = 6,
        ConstAspect = 7,
        CenterLeft = 8,
        CenterRight = 9,
        CenterBottom = 10,
        CenterTop = 11,
    };
    enum Unit : int32_t
    {
        Abs = 0, // GUI units
        Rel = 1, // percent of the parent's width (horizontal kinds) or height
        Pt = 2,  // points
    };
    int32_t kind = Other;
    int32_t unit = Abs;
    float value = 0.0f;

    // A document key such as "left.rel" or "constAspect.": the kind by prefix, the rest
    // the unit ("abs", "rel", "pt"; anything else abs). An unknown prefix gives kind 0.
    static LayoutRule Parse(const std::string& key, float value);
};

// The node of every 2-D GUI: menus on the monitor, the tablet, virtual displays and hand
// menus. An element owns its children, draws a quad through its render proxy (material and
// ScreenQuad), is placed inside its parent by its layout rules, is animated by its actor and
// is found by name. Widgets derive from it. The owner of a tree calls Layout on the root
// with the viewport and the time step, then Draw; input reaches widgets through the GUI
// listener sets (GuiInput.h) between RegisterInput and UnregisterInput. One thread.
class VE_API GuiElement
{
public:
    GuiElement();
    // A copy shares the child and actor pointers: copies are made only by CloneTree.
    GuiElement(const GuiElement& other) = default;
    GuiElement& operator=(const GuiElement&) = delete;
    virtual ~GuiElement();

    virtual void Draw(const glm::mat4& viewProjection, bool recurse);
    virtual void RegisterInput(Qe::EventManager* eventManager, uint64_t mask);
    virtual void UnregisterInput();
    virtual void Layout(const GuiViewport& viewport, float dt, bool recurse);
    virtual void SetEnabled(bool enabled);
    virtual void SetInterval(const glm::vec2& leftTop, const glm::vec2& rightBottom);
    // A new element of the same class, copy-constructed (children and actor shared: use
    // CloneTree).
    virtual GuiElement* Clone();

    // Tree operations.
    void AddChild(GuiElement* child);
    void DeleteChildren();
    // Detaches (does not destroy) the first match in depth-first order; null when absent.
    GuiElement* RemoveChild(GuiElement* element);
    GuiElement* RemoveChildByName(const std::string& name);
    // Pre-order search starting with this element.
    GuiElement* FindChild(const std::string& name);
    void ForEachChild(const std::function<void(GuiElement*)>& function);
    void ApplyToChild(int index, const std::function<void(GuiElement*)>& function);
    GuiElement* CloneTree();
    size_t GetChildCount() const { return m_children.size(); }
    GuiElement* GetChild(size_t index) const { return m_children[index]; }

    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    // Takes the actor; null gives the do-nothing actor.
    void SetNameAndAction(const std::string& name, GuiActor* actor);
    GuiActor* GetActor() const { return m_actor; }

    void AddLayoutRule(int32_t kind, int32_t unit, float value);
    // Changes the first rule of the kind; nothing when there is none.
    void SetLayoutRule(int32_t kind, int32_t unit, float value);
    void ClearLayoutRules() { m_layoutRules.clear(); }
    const std::vector<LayoutRule>& GetLayoutRules() const { return m_layoutRules; }

    void SetRenderProxy(const RenderProxy& proxy);
    RenderProxy& GetRenderProxy() { return m_renderProxy; }
    void SetChildrenColor(const std::string& keepName, bool hideOthers, const glm::vec4& color);
    void SetClipRect(const glm::vec2& leftTop, const glm::vec2& rightBottom);
    void UpdateLocalTransform();

    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    void SetStateFlag(bool flag) { m_stateFlag = flag; }
    bool GetStateFlag() const { return m_stateFlag; }
    bool IsHovered(int pointer) const { return m_hovered[pointer & 1]; }
    bool IsPressed() const { return m_pressed; }
    bool IsRoot() const { return m_isRoot; }

    // The laid-out rectangle: centre and half size in GUI units, left, top, right, bottom.
    const glm::vec2& GetCenter() const { return m_center; }
    const glm::vec2& GetHalfSize() const { return m_halfSize; }
    glm::vec4 GetRect() const;
    const glm::vec4& GetClipRect() const { return m_clipRect; }
    const glm::vec4& GetParentRect() const { return m_parentRect; }
    const glm::vec2& GetDimensionsInPixels() const { return m_dimensionsInPixels; }
    const glm::vec2& GetScreenOffset() const { return m_screenOffset; }
    const glm::vec2& GetUnitsPerPixel() const { return m_unitsPerPixel; }
    const glm::mat3& GetLocal2dTransform() const { return m_local2dTransform; }
    uint64_t GetEventMask() const { return m_eventMask; }
    float GetTime() const { return m_time; }

protected:
    // Whether (x, y) lies strictly inside the element and strictly inside its clip rectangle.
    bool IsInside(float x, float y) const;
    bool IsInsideClip(float x, float y) const;
    // The culling test of Draw: the element's rectangle overlaps its clip rectangle.
    bool OverlapsClip() const;
    // Writes a float, int or vec2 into the material's values when the material has a
    // parameter of that name and type.
    void SetMaterialFloat(const std::string& name, float value);
    void SetMaterialInt(const std::string& name, int32_t value);
    // Lays a child out inside the rectangle (left, top, right, bottom), clipped as this
    // element is.
    void LayoutChildIn(GuiElement* child, const glm::vec4& parentRect, const GuiViewport& viewport,
                       float dt);

    RenderProxy m_renderProxy;
    glm::vec2 m_unitsPerPixel{0.01f, 0.01f};
    glm::vec2 m_pointScale{1.0f, 1.0f};
    std::string m_name;
    bool m_hovered[2] = {false, false};
    bool m_pressed = false;
    bool m_stateFlag = false;
    float m_time = 0.0f;
    glm::vec4 m_parentRect{0.0f}; // left, top, right, bottom
    glm::vec2 m_halfSize{0.0f};
    glm::vec2 m_dimensionsInPixels{0.0f};
    glm::vec2 m_center{0.0f};
    glm::vec2 m_screenOffset{0.0f};
    std::vector<LayoutRule> m_layoutRules;
    std::vector<GuiElement*> m_children;
    glm::mat3 m_local2dTransform{1.0f};
    glm::vec2 m_rotation{1.0f, 0.0f};
    GuiActor* m_actor = nullptr;
    int32_t m_local2dTransformIndex = -1;
    int32_t m_focusIndex = -1;
    int32_t m_textureIndex = -1;
    int32_t m_texture2Index = -1;
    int32_t m_dimensionsInPixelsIndex = -1;
    glm::vec4 m_clipRect{0.0f};
    bool m_isRoot = true;
    uint64_t m_eventMask = 255;
    bool m_visible = true;

private:
    GuiElement* RemoveMatching(const std::function<bool(GuiElement*)>& match);
};
