#include "qeframework/qegui/GuiElement.h"

#include "qeframework/qeshader/Shader.h"

#include <cmath>

void GuiActor::Update(float, RenderProxy&, glm::vec2&, glm::vec2&, bool, bool, bool) {}

GuiActor* GuiActor::Clone() const
{
    return new GuiActor(*this);
}

LayoutRule LayoutRule::Parse(const std::string& key, float value)
{
    static const struct
    {
        const char* prefix;
        int32_t kind;
    } kPrefixes[] = {{"left.", Left},
                     {"cleft.", CenterLeft},
                     {"right.", Right},
                     {"cright.", CenterRight},
                     {"top.", Top},
                     {"ctop.", CenterTop},
                     {"bottom.", Bottom},
                     {"cbottom.", CenterBottom},
                     {"height.", Height},
                     {"width.", Width},
                     {"constAspect.", ConstAspect}};
    LayoutRule rule;
    rule.value = value;
    std::string unit = key;
    for (const auto& p : kPrefixes)
        if (key.rfind(p.prefix, 0) == 0)
        {
            rule.kind = p.kind;
            unit = key.substr(std::string(p.prefix).size());
            break;
        }
    rule.unit = unit == "rel" ? Rel : unit == "pt" ? Pt : Abs;
    return rule;
}

GuiElement::GuiElement() = default;

GuiElement::~GuiElement()
{
    for (GuiElement* child : m_children)
        delete child;
    delete m_actor;
}

void GuiElement::AddChild(GuiElement* child)
{
    child->m_isRoot = false;
    m_children.push_back(child);
}

void GuiElement::DeleteChildren()
{
    for (GuiElement* child : m_children)
        delete child;
    m_children.clear();
}

GuiElement* GuiElement::RemoveMatching(const std::function<bool(GuiElement*)>& match)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
    {
        if (match(*it))
        {
            GuiElement* found = *it;
            m_children.erase(it);
            return found;
        }
        if (GuiElement* found = (*it)->RemoveMatching(match))
            return found;
    }
    return nullptr;
}

GuiElement* GuiElement::RemoveChild(GuiElement* element)
{
    return RemoveMatching([element](GuiElement* e) { return e == element; });
}

GuiElement* GuiElement::RemoveChildByName(const std::string& name)
{
    return RemoveMatching([&name](GuiElement* e) { return e->m_name == name; });
}

GuiElement* GuiElement::FindChild(const std::string& name)
{
    if (m_name == name)
        return this;
    for (GuiElement* child : m_children)
        if (GuiElement* found = child->FindChild(name))
            return found;
    return nullptr;
}

void GuiElement::ForEachChild(const std::function<void(GuiElement*)>& function)
{
    const std::vector<GuiElement*> children = m_children;
    for (GuiElement* child : children)
        function(child);
}

void GuiElement::ApplyToChild(int index, const std::function<void(GuiElement*)>& function)
{
    function(m_children.at(size_t(index)));
}

GuiElement* GuiElement::Clone()
{
    return new GuiElement(*this);
}

GuiElement* GuiElement::CloneTree()
{
    GuiElement* copy = Clone();
    copy->m_actor = m_actor ? m_actor->Clone() : nullptr;
    copy->m_children.clear();
    for (GuiElement* child : m_children)
    {
        GuiElement* childCopy = child->CloneTree();
        copy->m_children.push_back(childCopy);
    }
    return copy;
}

void GuiElement::SetNameAndAction(const std::string& name, GuiActor* actor)
{
    m_name = name;
    delete m_actor;
    m_actor = actor ? actor : new GuiActor();
}

void GuiElement::AddLayoutRule(int32_t kind, int32_t unit, float value)
{
    m_layoutRules.push_back(LayoutRule{kind, unit, value});
}

void GuiElement::SetLayoutRule(int32_t kind, int32_t unit, float value)
{
    for (LayoutRule& rule : m_layoutRules)
        if (rule.kind == kind)
        {
            rule.unit = unit;
            rule.value = value;
            return;
        }
}

void GuiElement::SetRenderProxy(const RenderProxy& proxy)
{
    m_renderProxy = proxy;
    m_local2dTransformIndex = m_focusIndex = m_textureIndex = m_texture2Index =
        m_dimensionsInPixelsIndex = -1;
    if (const MaterialPtr& material = m_renderProxy.GetMaterial())
    {
        m_local2dTransformIndex = material->GetParameterIndex("u_local2dTransform");
        m_focusIndex = material->GetParameterIndex("u_focus");
        m_textureIndex = material->GetParameterIndex("u_texture");
        m_texture2Index = material->GetParameterIndex("u_texture2");
        m_dimensionsInPixelsIndex = material->GetParameterIndex("u_dimensionsInPixels");
    }
}

void GuiElement::SetChildrenColor(const std::string& keepName, bool hideOthers,
                                  const glm::vec4& color)
{
    for (GuiElement* child : m_children)
        if (child->m_name != keepName)
            child->m_visible = !hideOthers;
    m_renderProxy.SetColor(hideOthers ? glm::vec4(0.0f) : color);
}

void GuiElement::SetClipRect(const glm::vec2& leftTop, const glm::vec2& rightBottom)
{
    m_clipRect = glm::vec4(leftTop.x, leftTop.y, rightBottom.x, rightBottom.y);
    for (GuiElement* child : m_children)
        child->SetClipRect(leftTop, rightBottom);
}

void GuiElement::UpdateLocalTransform()
{
    m_local2dTransform[0] = glm::vec3(m_halfSize.x * m_rotation.x, m_halfSize.x * m_rotation.y, 0);
    m_local2dTransform[1] = glm::vec3(-m_halfSize.y * m_rotation.y, m_halfSize.y * m_rotation.x, 0);
    m_local2dTransform[2] = glm::vec3(m_center.x, m_center.y, 1.0f);
}

glm::vec4 GuiElement::GetRect() const
{
    return {m_center.x - m_halfSize.x, m_center.y + m_halfSize.y, m_center.x + m_halfSize.x,
            m_center.y - m_halfSize.y};
}

bool GuiElement::IsInsideClip(float x, float y) const
{
    const float cx = (m_clipRect.x + m_clipRect.z) * 0.5f;
    const float cy = (m_clipRect.y + m_clipRect.w) * 0.5f;
    const float ex = (m_clipRect.z - m_clipRect.x) * 0.5f;
    const float ey = (m_clipRect.y - m_clipRect.w) * 0.5f;
    return std::abs(cx - x) < ex && std::abs(cy - y) < ey;
}

bool GuiElement::IsInside(float x, float y) const
{
    return std::abs(m_center.x - x) < m_halfSize.x && std::abs(m_center.y - y) < m_halfSize.y &&
           IsInsideClip(x, y);
}

bool GuiElement::OverlapsClip() const
{
    const float cx = (m_clipRect.x + m_clipRect.z) * 0.5f;
    const float cy = (m_clipRect.y + m_clipRect.w) * 0.5f;
    const float ex = (m_clipRect.z - m_clipRect.x) * 0.5f;
    const float ey = (m_clipRect.y - m_clipRect.w) * 0.5f;
    return !(std::abs(cx - m_center.x) > ex + m_halfSize.x ||
             std::abs(cy - m_center.y) > ey + m_halfSize.y);
}

void GuiElement::SetMaterialFloat(const std::string& name, float value)
{
    const MaterialPtr& material = m_renderProxy.GetMaterial();
    if (!material)
        return;
    if (ShaderParameter* parameter = material->FindParameter(name);
        parameter && parameter->GetType() == Qe::Shader::QE_FLOAT)
        parameter->SetFloat(material->m_values, value);
}

void GuiElement::SetMaterialInt(const std::string& name, int32_t value)
{
    const MaterialPtr& material = m_renderProxy.GetMaterial();
    if (!material)
        return;
    if (ShaderParameter* parameter = material->FindParameter(name);
        parameter && parameter->GetType() == Qe::Shader::QE_INT)
        parameter->SetInt(material->m_values, value);
}

void GuiElement::RegisterInput(Qe::EventManager* eventManager, uint64_t mask)
{
    for (GuiElement* child : m_children)
        child->RegisterInput(eventManager, mask);
}

void GuiElement::UnregisterInput()
{
    for (GuiElement* child : m_children)
        child->UnregisterInput();
}

void GuiElement::SetEnabled(bool enabled)
{
    for (GuiElement* child : m_children)
        child->SetEnabled(enabled);
}

void GuiElement::SetInterval(const glm::vec2&, const glm::vec2&) {}

namespace
{
// Centres an edge pair of the given size on at: the near edge is half the size from it
// (toward the parent's edge the rule counts from, sign -1 for left and bottom, +1 for right
// and top), the far edge the whole size from the near one.
void Centre(float& nearEdge, float& farEdge, float at, float size, float sign)
{
    nearEdge = at + sign * size / 2;
    farEdge = nearEdge - sign * size;
}
} // namespace

void GuiElement::Layout(const GuiViewport& viewport, float dt, bool recurse)
{
    const float H = viewport.halfHeight;
    const float A = viewport.aspect;
    if (m_isRoot)
    {
        m_parentRect = glm::vec4(-H * A, H, H * A, -H);
        m_clipRect = m_parentRect;
    }
    m_unitsPerPixel = glm::vec2(2.0f * H * A / float(std::max(viewport.widthPixels, 1)),
                                2.0f * H / float(std::max(viewport.heightPixels, 1)));
    m_pointScale = glm::vec2(viewport.pointScaleX, viewport.pointScaleY);

    const float PL = m_parentRect.x, PT = m_parentRect.y, PR = m_parentRect.z, PB = m_parentRect.w;
    // A rule's value as a length along x (axis 0) or y (axis 1), by its unit.
    const glm::vec2 parentSize(PR - PL, PT - PB);
    const glm::vec2 pointScale(viewport.pointScaleX, viewport.pointScaleY);
    const auto length = [&](const LayoutRule& r, int axis)
    {
        switch (r.unit)
        {
        case LayoutRule::Rel:
            return parentSize[axis] * r.value * 0.01f;
        case LayoutRule::Pt:
            return r.value / pointScale[axis] * m_unitsPerPixel[axis];
        default:
            return r.value;
        }
    };
    const auto horizontal = [&](const LayoutRule& r) { return length(r, 0); };
    const auto vertical = [&](const LayoutRule& r) { return length(r, 1); };

    float L = 0, T = 0, R = 0, B = 0;
    bool left = false, top = false, right = false, bottom = false;
    for (const LayoutRule& r : m_layoutRules)
        switch (r.kind)
        {
        case LayoutRule::Left:
            L = PL + horizontal(r);
            left = true;
            break;
        case LayoutRule::Right:
            R = PR - horizontal(r);
            right = true;
            break;
        case LayoutRule::Top:
            T = PT - vertical(r);
            top = true;
            break;
        case LayoutRule::Bottom:
            B = PB + vertical(r);
            bottom = true;
            break;
        default:
            break;
        }
    for (const LayoutRule& r : m_layoutRules)
    {
        if (r.kind == LayoutRule::Width)
        {
            const float w = horizontal(r);
            if (left && !right)
            {
                R = L + w;
                right = true;
            }
            else if (right && !left)
            {
                L = R - w;
                left = true;
            }
            else if (!left && !right)
            {
                L = PL;
                R = PL + w;
                left = right = true;
            }
        }
        else if (r.kind == LayoutRule::Height)
        {
            const float h = vertical(r);
            if (top && !bottom)
            {
                B = T - h;
                bottom = true;
            }
            else if (bottom && !top)
            {
                T = B + h;
                top = true;
            }
            else if (!top && !bottom)
            {
                T = PT;
                B = PT - h;
                top = bottom = true;
            }
        }
    }
    for (const LayoutRule& r : m_layoutRules)
    {
        if (r.kind != LayoutRule::ConstAspect)
            continue;
        const float a = r.value;
        if (top && !bottom)
            B = T - (R - L) / a;
        else if (bottom && !top)
            T = B + (R - L) / a;
        else if (left && !right)
            R = L + (T - B) * a;
        else if (right && !left)
            L = R - (T - B) * a;
        else if (!left && !right)
        {
            L = 0;
            R = (T - B) * a;
        }
    }
    for (const LayoutRule& r : m_layoutRules)
    {
        const float W = R - L;
        const float Ht = T - B;
        switch (r.kind)
        {
        case LayoutRule::CenterLeft:
            Centre(L, R, PL + horizontal(r), W, -1.0f);
            break;
        case LayoutRule::CenterRight:
            Centre(R, L, PR - horizontal(r), W, 1.0f);
            break;
        case LayoutRule::CenterBottom:
            Centre(B, T, PB + vertical(r), Ht, -1.0f);
            break;
        case LayoutRule::CenterTop:
            Centre(T, B, PT - vertical(r), Ht, 1.0f);
            break;
        default:
            break;
        }
    }
    m_halfSize = glm::vec2((R - L) / 2, (T - B) / 2);
    m_center = glm::vec2((R + L) / 2, (T + B) / 2);
    m_dimensionsInPixels = m_halfSize / m_unitsPerPixel;

    if (m_actor)
        m_actor->Update(dt, m_renderProxy, m_halfSize, m_center, m_hovered[0] || m_hovered[1],
                        m_pressed, m_stateFlag);
    m_time += dt;
    m_renderProxy.SetTime(m_time);
    m_screenOffset = glm::vec2(m_center.x - m_halfSize.x + H * A, H - (m_center.y - m_halfSize.y));

    if (!recurse)
        return;
    for (GuiElement* child : m_children)
        LayoutChildIn(child, GetRect(), viewport, dt);
}

void GuiElement::LayoutChildIn(GuiElement* child, const glm::vec4& parentRect,
                               const GuiViewport& viewport, float dt)
{
    child->m_parentRect = parentRect;
    child->m_clipRect = m_clipRect;
    child->Layout(viewport, dt, true);
}

void GuiElement::Draw(const glm::mat4& viewProjection, bool recurse)
{
    if (!m_visible || !OverlapsClip())
        return;
    UpdateLocalTransform();
    if (const MaterialPtr& material = m_renderProxy.GetMaterial())
    {
        const auto set = [&](int32_t index, int32_t type, auto write)
        {
            if (index == -1)
                return;
            ShaderParameter& parameter = material->m_template->GetParameter(index);
            if (parameter.GetType() == type)
                write(parameter);
        };
        set(m_local2dTransformIndex, Qe::Shader::QE_FLOAT_MAT3,
            [&](ShaderParameter& p) { p.SetMat3(material->m_values, m_local2dTransform); });
        set(m_focusIndex, Qe::Shader::QE_FLOAT,
            [&](ShaderParameter& p)
            { p.SetFloat(material->m_values, m_hovered[0] || m_hovered[1] ? 1.0f : 0.0f); });
        set(m_textureIndex, Qe::Shader::QE_SAMPLER_2D,
            [&](ShaderParameter& p) { p.SetInt(material->m_values, 0); });
        set(m_texture2Index, Qe::Shader::QE_SAMPLER_2D,
            [&](ShaderParameter& p) { p.SetInt(material->m_values, 1); });
        set(m_dimensionsInPixelsIndex, Qe::Shader::QE_FLOAT_VEC2,
            [&](ShaderParameter& p) { p.SetVec2(material->m_values, m_dimensionsInPixels); });
        m_renderProxy.Draw(viewProjection, glm::vec3(0.0f));
    }
    if (recurse)
        for (GuiElement* child : m_children)
            child->Draw(viewProjection, true);
}
