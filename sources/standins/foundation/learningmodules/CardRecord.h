#pragma once
#include <string>

// Stand-in: a saved view card. Only the project names are carried yet (no pose, frame
// or shader settings).
struct CardRecord
{
    std::string m_projectName;
    // One line feed: no second volume.
    std::string m_projectName_2 = "\n";
    bool m_has_2 = false;
    bool m_hasPose = false;
    // -1: the frame the project opens with.
    int m_currentFrame = -1;
};
