#pragma once

class Core;

// Stand-in: the view cards that carry a project and its view.
class CardManager
{
public:
    explicit CardManager(Core* /*core*/) {}
    // Whether a shared view card is being restored.
    bool GetIsRestoringSharedCard() const { return m_restoring; }
    void SetIsRestoringSharedCard(bool restoring) { m_restoring = restoring; }

private:
    bool m_restoring = false;
};
