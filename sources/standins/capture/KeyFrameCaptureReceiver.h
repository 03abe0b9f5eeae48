#pragma once
#include "capture/CaptureReciever.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <string>

class Core;

// Stand-in: encodes captured frames and audio into a video file. Writes nothing.
class KeyFrameCaptureReceiver : public CaptureReciever
{
public:
    KeyFrameCaptureReceiver(const std::string& utf8Path, const glm::ivec2& size, int64_t endFrame,
                            Core* /*core*/)
        : m_path(utf8Path), m_size(size), m_endFrame(endFrame)
    {
    }
    const std::string& GetPath() const { return m_path; }
    const glm::ivec2& GetSize() const { return m_size; }
    int64_t GetEndFrame() const { return m_endFrame; }

private:
    std::string m_path;
    glm::ivec2 m_size;
    int64_t m_endFrame;
};
