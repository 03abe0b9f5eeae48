#pragma once

class Core;

// Stand-in: confetti bursts.
class ConfettiManager
{
public:
    explicit ConfettiManager(Core* /*core*/) {}
    void Update(float /*dt*/) {}
};
