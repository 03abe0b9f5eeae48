#pragma once

// Stand-in: a source of preview pictures for the image arc. The refresh flag asks for its
// thumbnails to be loaded again at its next update.
class Preview
{
public:
    virtual ~Preview() = default;
    void SetNeedsRefresh(bool refresh) { m_needsRefresh = refresh; }
    bool GetNeedsRefresh() const { return m_needsRefresh; }

private:
    bool m_needsRefresh = false;
};
