#pragma once

class Core;

// Stand-in: the ray-caster measurement of porous material. Idle.
class RayCaster
{
public:
    explicit RayCaster(Core* /*core*/) {}
    void Update(float /*seconds*/) {}
};
