#pragma once

class Core;
namespace Qe
{
class Camera;
}

// Stand-in: the presenter podium. Disabled.
class Podium
{
public:
    explicit Podium(Core* /*core*/) {}
    void Update(float /*dt*/) {}
    void Draw(const Qe::Camera* /*camera*/) {}
    bool GetIsEnabled() const { return false; }
};
