#include "audio/AudioScene.h"

#include "audio/AudioDeviceSelector.h"
#include "audio/AudioSceneServices.h"
#include "audio/AudioSource.h"
#include "audio/VoiceActivityDetector.h"
#include "audio/wavewriter/WaveWriter.h"
#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"

#include <AL/al.h>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

static_assert(sizeof(AudioScene::AudioBuffer) == StateSync::WorldState::k_audioFrameBytes,
              "a block is laid out as the world state's audio frame");
static_assert(offsetof(AudioScene::AudioBuffer, timestamp) == 2712,
              "the time stamp follows the samples and four filler bytes");

namespace
{
using Block = StateSync::WorldStateBlock;
constexpr double kBlockSeconds = double(AudioScene::AudioBuffer::kSamples) / 12000.0;

int MeanAbsolute(const int16_t* samples)
{
    int sum = 0;
    for (int i = 0; i < AudioScene::AudioBuffer::kSamples; ++i)
        sum += std::abs(int(samples[i]));
    return sum / AudioScene::AudioBuffer::kSamples;
}

glm::mat4 HeadOf(const StateSync::WorldState& world, int slot)
{
    return world.Get<glm::mat4>(Block::HeadTransform + Block::k_mat4 * size_t(slot));
}
} // namespace

AudioScene::AudioScene(AudioSceneServices* core)
    : m_core(core), m_selector(std::make_shared<AudioDeviceSelector>()),
      m_captureBlock(std::make_unique<AudioBuffer>()),
      m_receivedBlock(std::make_unique<AudioBuffer>())
{
    MakeSources();
    if (ALCdevice* capture = m_selector->GetCurrentInputDevice())
        alcCaptureStart(capture);
    // The key every participant scrambles its voice under; a setting, not a built-in.
    m_audioKey = ConfigManager::GetStringVariable("audioEncryptionKey");
    if (m_core->GetTorchMode())
        m_detector = std::make_unique<VoiceActivityDetector>();
}

AudioScene::~AudioScene()
{
    m_detector.reset();
    m_toneSource.reset();
    for (auto& source : m_userSources)
        source.reset();
    m_selector.reset();
}

void AudioScene::MakeSources()
{
    // The old sources first: their context is gone or about to be left.
    m_toneSource.reset();
    for (auto& source : m_userSources)
        source.reset();
    for (auto& source : m_userSources)
        source = std::make_unique<AudioSource>();
    m_toneSource = std::make_unique<AudioSource>();
}

bool AudioScene::GetIsVoiceDetected() const
{
    return m_detector && m_detector->GetIsVoiceDetected();
}

bool AudioScene::IsSlot(int slot, const char* what)
{
    if (slot >= 0 && slot < kSlots)
        return true;
    Print(LogLevel::Warning, "%s: slot %d refused, slots are 0 to 31\n", what, slot);
    return false;
}

int AudioScene::GetUserAmplitude(int slot) const
{
    return IsSlot(slot, "GetUserAmplitude") ? m_userAmplitudes[size_t(slot)] : 0;
}

float AudioScene::GetUserGain(int slot) const
{
    return IsSlot(slot, "GetUserGain") ? m_userSources[size_t(slot)]->GetGain() : 0.0f;
}

void AudioScene::SetUserGain(int slot, float gain)
{
    if (!IsSlot(slot, "SetUserGain"))
        return;
    if (!std::isfinite(gain))
    {
        Print(LogLevel::Warning, "SetUserGain: a gain that is not a number is refused\n");
        return;
    }
    m_userSources[size_t(slot)]->SetGain(gain);
}

void AudioScene::SetListenerPosition(const glm::vec3& position)
{
    const glm::vec3 p =
        ConfigManager::GetBoolVariable("useSpatialAudio") ? position : glm::vec3(0.0f);
    alListener3f(AL_POSITION, p.x, p.y, p.z);
}

void AudioScene::SetListenerOrientation(const glm::vec3& at, const glm::vec3& up)
{
    float orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    if (!ConfigManager::GetBoolVariable("useSpatialAudio"))
        std::memset(orientation, 0, sizeof orientation);
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioScene::QueueTone(int leaving)
{
    constexpr int kCount = 6000;
    int16_t samples[kCount];
    const float m = leaving ? 2.0f : 1.0f;
    const float k = m * 0.00026179940f;
    float f = 600.0f;
    float a = 8192.0f;
    for (int i = 0; i < kCount; ++i)
    {
        samples[i] = int16_t(std::sin(k * f * float(i)) * a);
        if (leaving)
        {
            f -= 0.05f;
            a -= 1.0f;
        }
        else
        {
            f += 0.05f;
            a += 1.0f;
        }
    }
    m_toneSource->Queue(samples, int(sizeof samples), kSampleRate, AL_FORMAT_MONO16);
}

void AudioScene::QueueCommandTone()
{
    constexpr int kShort = 1500;
    constexpr int kLong = 3000;
    int16_t samples[kShort + kLong];
    auto chime = [](int i)
    {
        const double e = std::exp(-0.0016438698483418558 * i);
        const float x = float(i);
        const int16_t t1 = int16_t(double(750.0f * std::sin(0.27397832f * x)) * e);
        const int16_t t2 = int16_t(t1 + double(375.0f * std::sin(0.54795665f * x)) * e);
        return int16_t(t2 + double(187.0f * std::sin(1.0959133f * x)) * e);
    };
    for (int i = 0; i < kShort; ++i)
        samples[i] = chime(i);
    for (int i = 0; i < kLong; ++i)
        samples[kShort + i] = chime(i);
    m_toneSource->Queue(samples, int(sizeof samples), kSampleRate, AL_FORMAT_MONO16);
}

void AudioScene::Update(float dt)
{
    m_clock += double(dt);
    if (m_selector->GetIsContextDirty())
    {
        MakeSources();
        m_core->ResetNarrationAudioSource();
        m_selector->SetIsContextDirty(false);
    }
    const int narration = m_core->GetNarrationState();
    const bool narrationPlaying = narration == 2 || narration == 3;
    Capture(narrationPlaying);
    m_toneSource->Update();
    UpdateVoices(narrationPlaying);
}

void AudioScene::Capture(bool narrationPlaying)
{
    ALCdevice* device = m_selector->GetCurrentInputDevice();
    if (!device)
    {
        m_captureAmplitude = 0;
        return;
    }
    ALCint waiting = 0;
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &waiting);
    // Every complete block waiting; no more than the capture buffer can hold.
    const int blocks =
        std::min(int(waiting / AudioBuffer::kSamples), AudioDeviceSelector::kCaptureBufferBlocks);
    AudioBuffer& block = *m_captureBlock;
    for (int b = 0; b < blocks; ++b)
    {
        alcCaptureSamples(device, block.buffer, AudioBuffer::kSamples);
        m_captureAmplitude = MeanAbsolute(block.buffer);
        // Blocks taken together are stamped a block apart, ending at the clock, and never
        // at or before the previous one: receivers skip a stamp they have seen.
        const double stamp = m_clock - double(blocks - 1 - b) * kBlockSeconds;
        block.timestamp = stamp > m_lastCaptureTime ? stamp : m_lastCaptureTime + 1e-6;
        m_lastCaptureTime = block.timestamp;

        if (m_detector)
            m_detector->Process(block, float(block.timestamp));
        const int client = m_core->GetClientState();
        if (client == 2 || m_core->GetNarrationState() == 1 || m_core->GetIsDroneEnabled())
            m_core->UpdateClientAudioBuffer(block.buffer, AudioBuffer::kBytes, block.timestamp);
        else if (narrationPlaying && m_core->GetIsRedubbingAudio())
            m_core->UpdateNarrationAudioBuffer(block.buffer, AudioBuffer::kBytes, block.timestamp);
        if (m_core->GetRecorderState() == 1)
            m_core->WriteRecorderSamples(block.buffer, AudioBuffer::kBytes);
        if (WaveWriter* writer = m_core->GetWaveWriter(); writer && writer->GetState() == 1)
            writer->Append(block.buffer, AudioBuffer::kBytes);
    }
}

void AudioScene::PlaceToneAt(int slot)
{
    const StateSync::WorldState* world = m_core->GetWorldState();
    const glm::mat4 head = world ? HeadOf(*world, slot) : glm::mat4(1.0f);
    m_toneSource->SetPosition(glm::vec3(head[3]));
    m_toneSource->SetDirection(-glm::vec3(head[2]));
}

void AudioScene::UpdateVoices(bool narrationPlaying)
{
    const bool drone = m_core->GetIsDroneEnabled();
    if (!m_core->IsClientActive() && !narrationPlaying)
    {
        m_previousSlots = 0;
        if (!drone)
            return;
    }
    const uint32_t slots = m_core->GetClientSlots();
    const uint32_t previous = m_previousSlots ? m_previousSlots : slots;
    const uint32_t changed = slots ^ previous;
    m_previousSlots = slots;

    const StateSync::WorldState* world = m_core->GetWorldState();
    if (!world || !world->GetFieldData())
        return;
    if (m_core->GetIsRedubbingAudio() ||
        (narrationPlaying && m_core->GetNarrationFormatVersion() > 1))
    {
        // Such narrations play their own audio track.
        m_userAmplitudes[0] = world->Get<int32_t>(Block::UserAudioBufferMeans);
        return;
    }
    const int me = m_core->GetUserId();
    const int mode = m_core->GetClientState();
    for (int j = 0; j < kSlots; ++j)
    {
        const uint32_t bit = 1u << j;
        const bool absent = !narrationPlaying && !(slots & bit);
        const bool recorded = mode != 2 && narrationPlaying && j != 0;
        if (absent && (changed & bit))
        {
            // The user has just left: the falling tone where the head was.
            PlaceToneAt(j);
            QueueTone(1);
        }
        if (j == me || absent || recorded)
        {
            if (drone)
                ProcessSlot(j, true, me, changed, previous);
            continue;
        }
        ProcessSlot(j, false, me, changed, previous);
    }
}

void AudioScene::ProcessSlot(int slot, bool muted, int localSlot, uint32_t changed,
                             uint32_t previous)
{
    const StateSync::WorldState& world = *m_core->GetWorldState();
    AudioSource& source = *m_userSources[size_t(slot)];
    source.Update();

    glm::mat4 head = HeadOf(world, slot);
    if (world.Get<uint8_t>(Block::IsMirrorModeEnabled) != 0)
        head = m_core->ComputeSeatTransform(head, slot, localSlot);
    const glm::vec3 position(head[3]);
    source.SetPosition(position);
    source.SetDirection(-glm::vec3(head[2]));
    const glm::vec3 tracked = m_core->GetTrackedHeadPosition();
    if (glm::distance(tracked, position) < 0.1f)
        source.SetPosition(tracked);

    const uint32_t bit = 1u << slot;
    if (world.m_audio.Valid())
    {
        AudioBuffer& block = *m_receivedBlock;
        std::memcpy(&block,
                    world.m_audio.GetPointerConst() +
                        size_t(slot) * StateSync::WorldState::k_audioFrameBytes,
                    sizeof block);
        if (!std::isfinite(block.timestamp))
        {
            if (!(m_badTimestampSlots & bit))
                Print(LogLevel::Warning,
                      "The audio block of slot %d has a time stamp that is not a number; "
                      "it is ignored\n",
                      slot);
            m_badTimestampSlots |= bit;
        }
        else if (block.timestamp != m_lastTimestamps[size_t(slot)])
        {
            m_badTimestampSlots &= ~bit;
            if (slot != 0)
                Qe::Scramble(block.buffer, size_t(AudioBuffer::kBytes), m_audioKey.c_str());
            const int32_t mean = world.Get<int32_t>(Block::UserAudioBufferMeans + 4 * size_t(slot));
            m_userAmplitudes[size_t(slot)] = mean != 0 ? mean : MeanAbsolute(block.buffer);
            if (!muted)
            {
                m_lastTimestamps[size_t(slot)] = block.timestamp;
                if (!m_core->GetIsKeyFrameCapturing())
                    source.Queue(block.buffer, AudioBuffer::kBytes, kSampleRate, AL_FORMAT_MONO16);
                m_core->PushCaptureAudioBuffer(block.buffer, AudioBuffer::kBytes);
            }
        }
    }
    if ((changed & bit) && !(previous & bit))
    {
        // The user has just arrived: the rising tone at the head.
        m_toneSource->SetPosition(position);
        m_toneSource->SetDirection(-glm::vec3(head[2]));
        QueueTone(0);
    }
}
