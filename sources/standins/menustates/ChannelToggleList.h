#pragma once

// Stand-in: the channel check-boxes of the wrist menu.
class ChannelToggleList
{
public:
    void Refresh() { ++m_refreshes; }
    // Rebuilds the check-boxes for the channel count, with or without an attached project.
    void Rebuild(int /*channels*/, bool /*attached*/) {}
    int GetRefreshCount() const { return m_refreshes; }

private:
    int m_refreshes = 0;
};
