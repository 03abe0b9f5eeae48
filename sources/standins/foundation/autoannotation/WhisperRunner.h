#pragma once

class Core;

// Stand-in: the speech-to-text runner.
class WhisperRunner
{
public:
    explicit WhisperRunner(Core* /*core*/) {}
};
