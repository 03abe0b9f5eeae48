#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"

#include <string>
#include <vector>

class CheckBox;
class Label;

// A grid of exclusive choices: one item per label, each the first child of a freshly
// loaded "CheckBoxTemplate.xml" (a CheckBox "CheckBox" and a Label "CheckBoxLabel"),
// filling columns top to bottom. The items' check boxes send the GUIAction (the group's
// action, the item index as argument); the group keeps exactly one item checked.
class VE_API RadioButton : public GuiElement, public GuiCursorListener, public GuiButtonListener
{
public:
    RadioButton(const std::string& action, const std::string& name);

    void RegisterInput(Qe::EventManager* eventManager, uint64_t mask) override;
    void UnregisterInput() override;
    void SetEnabled(bool enabled) override;
    GuiElement* Clone() override { return new RadioButton(*this); }
    // The action the items send from now on (items made before keep theirs).
    void SetAction(const std::string& action) { m_action = action; }

    // Rebuilds the items when their number changes (colour (-1, -1, -1, -1): the colour
    // variable "AccentDark"); otherwise only moves the check mark.
    void SetItems(const glm::ivec2& layout, int selected, const std::vector<std::string>& labels,
                  const glm::vec4& color);
    void RefreshItems(const glm::ivec2& layout, int selected,
                      const std::vector<std::string>& labels, const std::vector<glm::vec4>& colors);
    void SetSelectedIndex(int index);
    int GetSelectedIndex() const { return m_selectedIndex; }
    int GetCount() const { return m_count; }
    // The last n items are hidden and disabled.
    void HideLastItems(int n);
    // 1 left, 4 top, 5 bottom, anything else right of the check box.
    void SetLabelSide(int side);
    CheckBox* GetItemCheckBox(int index) const;
    Label* GetItemLabel(int index) const;

    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;

private:
    // A new item, or null (reported) when the template cannot give one.
    GuiElement* CreateItem(int index, const std::string& label, const glm::vec4& color);
    void Rebuild(const std::vector<std::string>& labels,
                 const std::function<glm::vec4(int)>& colorOf);
    void RefreshChecks();

    bool m_enabled = true;
    std::string m_action;
    Qe::EventManager* m_eventManager = nullptr;
    glm::ivec2 m_layout{0, 0}; // rows per column, columns
    int32_t m_selectedIndex = 0;
    int32_t m_count = 0;
};
