#pragma once
#include <glm/glm.hpp>

class Core;

// Stand-in: the spatial audio scene. Silent.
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
};
