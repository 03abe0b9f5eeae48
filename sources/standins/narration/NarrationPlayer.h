#pragma once

class Core;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: narration recording and playback. State 0 (idle).
class NarrationPlayer
{
public:
    explicit NarrationPlayer(Core* /*core*/) {}
    // 0 idle, 1 recording, 2 playing, 3 paused, 4 awaiting save.
    int GetState() const { return 0; }
    void Update() {}
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
    bool GetIsRestoringState() const { return false; }
    bool GetIsThirdPerson() const { return false; }
    float GetPlaybackPercentage() const { return 0.0f; }
    bool InterfacesShouldHide() const { return false; }
};
