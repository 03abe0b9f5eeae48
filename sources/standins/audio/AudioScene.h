#pragma once
#include <glm/glm.hpp>

class Core;

// Stand-in: the spatial audio scene. Silent; whether it hears voice is set from outside
// (tests), and the command tones it was asked for are counted.
class AudioScene
{
public:
    explicit AudioScene(Core* /*core*/) {}
    void SetUserGain(int /*user*/, float /*gain*/) {}
    void Update() {}
    void SetListenerPosition(const glm::vec3& /*position*/) {}
    void SetListenerOrientation(const glm::vec3& /*forward*/, const glm::vec3& /*up*/) {}
    int GetUserAmplitude(int /*slot*/) const { return 0; }
    int GetCaptureAmplitude() const { return 0; }
    bool GetIsVoiceDetected() const { return m_voiceDetected; }
    void SetIsVoiceDetected(bool detected) { m_voiceDetected = detected; }
    void QueueCommandTone() { ++m_commandTones; }
    int GetCommandToneCount() const { return m_commandTones; }

private:
    bool m_voiceDetected = false;
    int m_commandTones = 0;
};
