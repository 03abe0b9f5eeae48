#pragma once

class Core;

// Stand-in: the speech text box.
class VoicePrompt
{
public:
    explicit VoicePrompt(Core* /*core*/) {}
    void Update(float /*dt*/) {}
};
