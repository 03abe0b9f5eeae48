#include "qeframework/qegui/RadioButton.h"

#include "logging/Print.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/Label.h"

#include <memory>

RadioButton::RadioButton(const std::string& action, const std::string& name) : m_action(action)
{
    SetNameAndAction(name, nullptr);
}

void RadioButton::RegisterInput(Qe::EventManager* eventManager, uint64_t mask)
{
    GuiElement::RegisterInput(eventManager, mask);
    if (!eventManager)
        return;
    AddGuiListeners(*eventManager, mask, this, this);
    m_eventManager = eventManager;
}

void RadioButton::UnregisterInput()
{
    GuiElement::UnregisterInput();
    RemoveGuiListeners(this, this);
}

void RadioButton::SetEnabled(bool enabled)
{
    GuiElement::SetEnabled(enabled);
    m_enabled = enabled;
}

CheckBox* RadioButton::GetItemCheckBox(int index) const
{
    if (index < 0 || size_t(index) >= m_children.size())
        return nullptr;
    return dynamic_cast<CheckBox*>(m_children[size_t(index)]->FindChild("CheckBox"));
}

Label* RadioButton::GetItemLabel(int index) const
{
    if (index < 0 || size_t(index) >= m_children.size())
        return nullptr;
    return dynamic_cast<Label*>(m_children[size_t(index)]->FindChild("CheckBoxLabel"));
}

GuiElement* RadioButton::CreateItem(int index, const std::string& label, const glm::vec4& color)
{
    std::unique_ptr<GuiElement> root(GUILoader::Instance().LoadDOC("CheckBoxTemplate.xml"));
    if (!root || root->GetChildCount() == 0)
    {
        VE_LOG_ERROR("RadioButton %s: CheckBoxTemplate.xml gives no item", m_name.c_str());
        return nullptr;
    }
    // The item belongs to the group alone; the rest of the template document goes.
    GuiElement* item = root->RemoveChild(root->GetChild(0));
    auto* box = dynamic_cast<CheckBox*>(item->FindChild("CheckBox"));
    auto* text = dynamic_cast<Label*>(item->FindChild("CheckBoxLabel"));
    if (!box || !text)
    {
        VE_LOG_ERROR("RadioButton %s: the item of CheckBoxTemplate.xml lacks its CheckBox or "
                     "CheckBoxLabel",
                     m_name.c_str());
        delete item;
        return nullptr;
    }
    box->SetChecked(index == m_selectedIndex);
    const int rows = std::max(m_layout.x, 1);
    const int columns = std::max(m_layout.y, 1);
    item->AddLayoutRule(LayoutRule::Left, LayoutRule::Rel,
                        float(index / rows) * 100.0f / float(columns));
    item->AddLayoutRule(LayoutRule::Top, LayoutRule::Rel,
                        float(index % rows) * 100.0f / float(rows));
    box->GetRenderProxy().SetColor(color);
    box->SetAction(m_action);
    box->SetArgument(std::to_string(index));
    text->SetText(label, true);
    return item;
}

void RadioButton::Rebuild(const std::vector<std::string>& labels,
                          const std::function<glm::vec4(int)>& colorOf)
{
    DeleteChildren();
    for (int i = 0; i < int(labels.size()); ++i)
        if (GuiElement* item = CreateItem(i, labels[size_t(i)], colorOf(i)))
            AddChild(item);
}

void RadioButton::RefreshChecks()
{
    for (int i = 0; i < int(m_children.size()); ++i)
        if (CheckBox* box = GetItemCheckBox(i))
            box->SetChecked(i == m_selectedIndex);
}

void RadioButton::SetItems(const glm::ivec2& layout, int selected,
                           const std::vector<std::string>& labels, const glm::vec4& color)
{
    m_layout = layout;
    m_count = int32_t(labels.size());
    m_selectedIndex = selected;
    if (int(m_children.size()) == m_count)
    {
        RefreshChecks();
        return;
    }
    const glm::vec4 itemColor =
        color == glm::vec4(-1.0f) ? GUILoader::Instance().GetColorVariable("AccentDark") : color;
    Rebuild(labels, [&](int) { return itemColor; });
}

void RadioButton::RefreshItems(const glm::ivec2& layout, int selected,
                               const std::vector<std::string>& labels,
                               const std::vector<glm::vec4>& colors)
{
    m_layout = layout;
    m_count = int32_t(labels.size());
    m_selectedIndex = selected;
    if (int(m_children.size()) == m_count)
    {
        RefreshChecks();
        return;
    }
    Rebuild(labels,
            [&](int i) { return size_t(i) < colors.size() ? colors[size_t(i)] : glm::vec4(1.0f); });
}

void RadioButton::SetSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    if (CheckBox* previous = GetItemCheckBox(m_selectedIndex))
        previous->SetChecked(false);
    m_selectedIndex = index;
    if (CheckBox* next = GetItemCheckBox(index))
        next->SetChecked(true);
}

void RadioButton::HideLastItems(int n)
{
    for (int i = 0; i < int(m_children.size()); ++i)
    {
        const bool shown = i < m_count - n;
        m_children[size_t(i)]->SetVisible(shown);
        m_children[size_t(i)]->SetEnabled(shown);
    }
}

void RadioButton::SetLabelSide(int side)
{
    float left = 75.0f;
    float top = 0.0f;
    if (side == 1)
        left = -75.0f;
    else if (side == 4)
    {
        left = 0.0f;
        top = -60.0f;
    }
    else if (side == 5)
    {
        left = 0.0f;
        top = 60.0f;
    }
    for (int i = 0; i < int(m_children.size()); ++i)
        if (Label* label = GetItemLabel(i))
        {
            label->SetLayoutRule(LayoutRule::Left, LayoutRule::Pt, left);
            label->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt, top);
        }
}

void RadioButton::OnGuiCursor(GuiCursorEvent& event)
{
    const int i = event.pointer & 1;
    m_hovered[i] = false;
    if (!m_enabled)
        return;
    for (int j = 0; j < int(m_children.size()); ++j)
        if (CheckBox* box = GetItemCheckBox(j); box && box->IsHovered(i))
            m_hovered[i] = true;
}

void RadioButton::OnGuiButton(GuiButtonEvent& event)
{
    const int i = event.pointer & 1;
    if (m_hovered[i] && m_enabled)
    {
        if (event.pressed)
        {
            m_pressed = true;
            return;
        }
        if (m_pressed)
        {
            int idx = m_selectedIndex;
            for (int j = 0; j < int(m_children.size()); ++j)
                if (CheckBox* box = GetItemCheckBox(j);
                    box && j != m_selectedIndex && box->IsChecked())
                    idx = j;
            for (int j = 0; j < int(m_children.size()); ++j)
                if (CheckBox* box = GetItemCheckBox(j))
                    box->SetChecked(false);
            m_selectedIndex = idx;
            if (CheckBox* box = GetItemCheckBox(idx))
                box->SetChecked(true);
        }
    }
    m_pressed = false;
}
