#pragma once

class Core;

// Stand-in: the crosshair a host moves through the volume. Hidden.
class Crosshair
{
public:
    explicit Crosshair(Core* /*core*/) {}
    void Update() {}
};
