#pragma once

class Core;

// Stand-in: the IPC command listener. Listens to nothing.
class NNGListener
{
public:
    explicit NNGListener(Core* /*core*/) {}
};
