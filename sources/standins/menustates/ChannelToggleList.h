#pragma once

class GuiElement;

// Stand-in: the channel check-boxes of the wrist menu.
class ChannelToggleList
{
public:
    void Refresh() { ++m_refreshes; }
    // Rebuilds the check-boxes for the channel count, with or without an attached project.
    void Rebuild(int /*channels*/, bool /*attached*/) {}
    int GetRefreshCount() const { return m_refreshes; }
    // The wrist menu document whose check-boxes it drives (not owned); null for none.
    void SetPanel(GuiElement* panel) { m_panel = panel; }
    GuiElement* GetPanel() const { return m_panel; }
    // The check-box of the channel shows the state (remembered only).
    void SetChannelChecked(int channel, bool checked)
    {
        if (channel >= 0 && channel < 4)
            m_checked[channel] = checked;
    }
    bool GetChannelChecked(int channel) const
    {
        return channel >= 0 && channel < 4 && m_checked[channel];
    }

private:
    int m_refreshes = 0;
    GuiElement* m_panel = nullptr;
    bool m_checked[4] = {false, false, false, false};
};
