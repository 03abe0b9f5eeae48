#include "audio/detail/SpeechFrames.h"

#include "logging/Print.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace AudioDetail
{
struct SpeechFrames::Engines
{
    SwrContext* resampler = nullptr;
    std::unique_ptr<webrtc::AudioProcessing> processing;
    webrtc::AudioFrame frame;
    // Resampled samples waiting to fill a frame.
    std::vector<int16_t> resampled;
    int pending = 0;

    ~Engines() { swr_free(&resampler); }
};

SpeechFrames::SpeechFrames() : m_engines(std::make_unique<Engines>())
{
    Engines& e = *m_engines;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&e.resampler, &mono, AV_SAMPLE_FMT_S16, kRate, &mono, AV_SAMPLE_FMT_S16,
                            12000, 0, nullptr) < 0 ||
        swr_init(e.resampler) < 0)
    {
        VE_LOG_ERROR("The speech detector's resampler could not be made; no speech is detected");
        swr_free(&e.resampler);
        return;
    }
    e.processing.reset(webrtc::AudioProcessing::Create());
    // The least eager setting: quiet noise at the start of a stream, which the others call
    // voiced for up to 90 ms, stays unvoiced; speech stays about nine frames in ten voiced.
    webrtc::VoiceDetection* vad = e.processing ? e.processing->voice_detection() : nullptr;
    if (!vad || vad->Enable(true) != webrtc::AudioProcessing::kNoError ||
        vad->set_likelihood(webrtc::VoiceDetection::kVeryLowLikelihood) !=
            webrtc::AudioProcessing::kNoError ||
        vad->set_frame_size_ms(10) != webrtc::AudioProcessing::kNoError)
    {
        VE_LOG_ERROR("WebRTC's voice detector could not be started; no speech is detected");
        e.processing.reset();
        return;
    }
    e.frame.sample_rate_hz_ = kRate;
    e.frame.num_channels_ = 1;
    e.frame.samples_per_channel_ = kFrameSamples;
    // What one call can give: the input at 4/3 and what the filter held back.
    e.resampled.resize(size_t(kMaxInputSamples) * 2 + size_t(kFrameSamples));
}

SpeechFrames::~SpeechFrames() = default;

bool SpeechFrames::Valid() const
{
    return m_engines->resampler && m_engines->processing;
}

void SpeechFrames::Feed(const int16_t* samples, int count)
{
    if (!Valid() || count <= 0)
        return;
    Engines& e = *m_engines;
    count = std::min(count, kMaxInputSamples);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(e.resampled.data() + e.pending)};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int room = int(e.resampled.size()) - e.pending;
    const int made = swr_convert(e.resampler, out, room, in, count);
    if (made <= 0)
        return;
    const int total = e.pending + made;
    int at = 0;
    for (; at + kFrameSamples <= total; at += kFrameSamples)
    {
        std::memcpy(e.frame.data_, e.resampled.data() + at, sizeof(int16_t) * kFrameSamples);
        e.frame.samples_per_channel_ = kFrameSamples;
        if (e.processing->ProcessStream(&e.frame) == webrtc::AudioProcessing::kNoError &&
            e.processing->voice_detection()->stream_has_voice())
            ++m_voiced;
    }
    e.pending = total - at;
    std::memmove(e.resampled.data(), e.resampled.data() + at, sizeof(int16_t) * size_t(e.pending));
}

int SpeechFrames::TakeVoicedFrames()
{
    const int voiced = m_voiced;
    m_voiced = 0;
    return voiced;
}
} // namespace AudioDetail
