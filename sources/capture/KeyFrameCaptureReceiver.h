#pragma once
#include "capture/CaptureReciever.h"
#include "common/VeApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CaptureDetail
{
struct MovieEncoder;
}

// Writes a video export to an MP4 file: each pushed picture becomes one video frame
// (H.264, or HEVC for the panorama modes), each pushed buffer of 16-bit mono audio at
// 12 kHz becomes AAC audio, at the settings "videoCaptureMode", "captureFrameRate" and
// "captureBitRateMbps" read at construction. The export is done once more frames were
// counted than the frame rate times the end time; releasing the receiver drains both
// encoders and finishes the file.
//
// Settings or a size the encoders cannot take, or a file that cannot be written, refuse
// the export at construction: the reason is logged and kept (GetError), no file is left,
// and the receiver reports itself done at once. The size is rounded down to even sides
// (to multiples of 4 in the stereo modes), which the encoders need; the capture manager
// renders at GetSize, so the pictures match.
class VE_API KeyFrameCaptureReceiver : public CaptureReciever
{
public:
    // The path without its extension (".mp4" is appended), the size in pixels, the length
    // in milliseconds and the services that say whether content is still loading.
    KeyFrameCaptureReceiver(const std::string& path, glm::ivec2 size, int durationMs,
                            CaptureServices* core);
    ~KeyFrameCaptureReceiver() override;
    KeyFrameCaptureReceiver(const KeyFrameCaptureReceiver&) = delete;
    KeyFrameCaptureReceiver& operator=(const KeyFrameCaptureReceiver&) = delete;

    void Update(float /*dt*/) override {}
    void PushFrame(Raster frame) override;
    void PushAudioBuffer(const char* data, int bytes) override;
    bool IsFrameNeeded() override;
    bool IsDone() override;
    bool IsOffscreen() override { return true; }
    glm::ivec2 GetSize() override { return m_size; }
    bool IsAlphaNeeded() override { return false; }
    float GetNextFrameTime() override;
    // 2147483647 means no end; 0 ends the export after the next counted frame.
    void SetEndTime(int seconds) override { m_endTime = static_cast<float>(seconds); }
    float GetFOV() override { return 75.0f; }

    // False after a refused construction; GetError says why.
    bool IsValid() const { return m_encoder != nullptr; }
    const std::string& GetError() const { return m_error; }
    // The file written: the path given with ".mp4".
    const std::string& GetOutputPath() const { return m_outputPath; }
    int GetEncodedFrameCount() const { return m_encodedFrames; }
    int GetSkippedFrameCount() const { return m_skippedFrames; }
    // Audio bytes kept for the next push (less than one encoder frame).
    int GetCarriedAudioBytes() const;
    // The size the encoders get for a requested size.
    static glm::ivec2 EncodableSize(glm::ivec2 size, bool stereo);

private:
    // Sets the encoders up; the reason of a refusal, empty on success.
    std::string Open(glm::ivec2 size, int durationMs);
    void Refuse(const std::string& reason);

    CaptureServices* m_core = nullptr;
    std::unique_ptr<CaptureDetail::MovieEncoder> m_encoder;
    glm::ivec2 m_size{0};
    int m_frameRate = 30;
    int32_t m_encodedFrames = 0;
    int32_t m_skippedFrames = 0;
    float m_endTime = 0.0f;
    std::string m_outputPath;
    std::string m_error;
    // A picture whose rows the scaler cannot read in place (see PushFrame).
    std::vector<uint8_t> m_padded;
};
