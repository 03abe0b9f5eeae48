#pragma once
// Stand-in until narrations are built: the player is always idle.
class NarrationPlayer
{
public:
    // 0 idle, 1 recording, 2 playing, 3 paused, 4 awaiting save.
    int GetState() const { return 0; }
};
