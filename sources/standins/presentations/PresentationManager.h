#pragma once

class Core;

// Stand-in: presentations. State 0 (idle).
class PresentationManager
{
public:
    explicit PresentationManager(Core* /*core*/) {}
    // 0 idle, 1 playing.
    int GetState() const { return 0; }
    void Update() {}
    float GetElapsedSeconds() const { return 0.0f; }
    float GetCurrentPlayingPresentationDuration() const { return 0.0f; }
};
