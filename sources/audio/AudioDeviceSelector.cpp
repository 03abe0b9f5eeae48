#include "audio/AudioDeviceSelector.h"

#include "audio/detail/AudioContextEpoch.h"
#include "audio/detail/AudioLibraryMessages.h"
#include "audio/detail/DeviceNames.h"
#include "audio/detail/LoopbackAttributes.h"
#include "configsettings/ConfigManager.h"
#include "logging/Print.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>

namespace AudioDetail
{
namespace
{
std::atomic<uint64_t> s_contextEpoch{0};
}

uint64_t ContextEpoch()
{
    return s_contextEpoch.load();
}

void AdvanceContextEpoch()
{
    ++s_contextEpoch;
}

std::vector<std::string> SplitDeviceList(const ALCchar* list)
{
    std::vector<std::string> names;
    if (!list)
        return names;
    for (const ALCchar* name = list; *name != '\0';)
    {
        const std::string entry(name);
        names.push_back(entry);
        name += entry.size() + 1;
    }
    return names;
}

std::string AlcString(ALCdevice* device, ALCenum what)
{
    const ALCchar* text = alcGetString(device, what);
    return text ? std::string(text) : std::string();
}
} // namespace AudioDetail

namespace
{
using AudioDetail::AlcString;

ALCdevice* OpenCapture(const char* name)
{
    return alcCaptureOpenDevice(name, AudioDeviceSelector::kCaptureRate, AL_FORMAT_MONO16,
                                AudioDeviceSelector::kBlockSamples *
                                    AudioDeviceSelector::kCaptureBufferBlocks);
}

bool IsListed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A name asked for that OpenAL does not list is refused with its length (it may be long
// or not text), not echoed.
bool IsListedOrSay(const std::vector<std::string>& names, const std::string& name,
                   const char* direction)
{
    if (IsListed(names, name))
        return true;
    Print(LogLevel::Warning,
          "Audio %s device not switched: no listed device has that name (%zu bytes)\n", direction,
          name.size());
    return false;
}

} // namespace

AudioDeviceSelector::AudioDeviceSelector()
{
    AudioDetail::RouteAudioLibraryMessages();
    {
        const AudioDetail::QuietOpenALStart quiet;
        OpenDefaultOutput();
    }
    m_captureDevice = OpenCapture(nullptr);
    // A fresh selector has nothing to rebuild: the first context is no replacement.
    m_contextDirty = false;

    const std::string input = ConfigManager::GetStringVariable("defaultAudioInput");
    const std::string output = ConfigManager::GetStringVariable("defaultAudioOutput");
    if (!input.empty() && IsListed(GetAvailableInputDeviceNames(), input))
        SetInputDevice(input);
    if (!output.empty() && IsListed(GetAvailableOutputDeviceNames(), output))
        SetOutputDevice(output);
}

AudioDeviceSelector::~AudioDeviceSelector()
{
    if (m_context)
    {
        if (alcGetCurrentContext() == m_context)
            alcMakeContextCurrent(nullptr);
        ALCdevice* device = alcGetContextsDevice(m_context);
        alcDestroyContext(m_context);
        AudioDetail::AdvanceContextEpoch();
        alcCloseDevice(device);
    }
    if (m_captureDevice)
        alcCaptureCloseDevice(m_captureDevice);
}

void AudioDeviceSelector::OpenDefaultOutput()
{
    if (ALCdevice* device = alcOpenDevice(nullptr))
    {
        if (AdoptOutputDevice(device, nullptr))
            return;
    }
    Print(LogLevel::Warning,
          "No audio output device could be opened; sound is rendered to no device\n");
    if (ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr))
    {
        if (alcIsRenderFormatSupportedSOFT(device, 48000, ALC_STEREO_SOFT, ALC_SHORT_SOFT) &&
            AdoptOutputDevice(device, AudioDetail::LoopbackAttributes().data()))
            return;
    }
    VE_LOG_ERROR("OpenAL could not make any output context; the engine runs without sound");
}

bool AudioDeviceSelector::AdoptOutputDevice(ALCdevice* device, const ALCint* attributes)
{
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context)
    {
        alcCloseDevice(device);
        return false;
    }
    ALCcontext* old = m_context;
    alcMakeContextCurrent(context);
    alcProcessContext(context);
    m_context = context;
    if (old)
    {
        ALCdevice* oldDevice = alcGetContextsDevice(old);
        alcDestroyContext(old);
        AudioDetail::AdvanceContextEpoch();
        alcCloseDevice(oldDevice);
    }
    m_contextDirty = true;
    return true;
}

std::vector<std::string> AudioDeviceSelector::GetAvailableInputDeviceNames() const
{
    return AudioDetail::SplitDeviceList(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER));
}

std::vector<std::string> AudioDeviceSelector::GetAvailableOutputDeviceNames() const
{
    return AudioDetail::SplitDeviceList(alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER));
}

std::string AudioDeviceSelector::GetCurrentInputDeviceName() const
{
    return AlcString(m_captureDevice, ALC_CAPTURE_DEVICE_SPECIFIER);
}

std::string AudioDeviceSelector::GetCurrentOutputDeviceName() const
{
    return m_context ? AlcString(alcGetContextsDevice(m_context), ALC_ALL_DEVICES_SPECIFIER)
                     : std::string();
}

std::string AudioDeviceSelector::GetDefaultInputDeviceName() const
{
    return AlcString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
}

std::string AudioDeviceSelector::GetDefaultOutputDeviceName() const
{
    return AlcString(nullptr, ALC_DEFAULT_ALL_DEVICES_SPECIFIER);
}

bool AudioDeviceSelector::SetInputDevice(const std::string& name)
{
    if (!IsListedOrSay(GetAvailableInputDeviceNames(), name, "input"))
        return false;
    const std::string previous = m_captureDevice ? GetCurrentInputDeviceName() : std::string();
    ALCdevice* device = OpenCapture(name.c_str());
    if (!device && m_captureDevice)
    {
        // A device that is opened only once at a time: let the old one go first.
        alcCaptureCloseDevice(m_captureDevice);
        m_captureDevice = nullptr;
        device = OpenCapture(name.c_str());
        if (!device)
        {
            m_captureDevice = OpenCapture(previous.c_str());
            if (m_captureDevice)
                alcCaptureStart(m_captureDevice);
        }
    }
    if (!device)
    {
        Print(LogLevel::Warning, "Audio input device \"%s\" could not be opened\n", name.c_str());
        return false;
    }
    if (m_captureDevice)
        alcCaptureCloseDevice(m_captureDevice);
    m_captureDevice = device;
    alcCaptureStart(m_captureDevice);
    return true;
}

bool AudioDeviceSelector::SetOutputDevice(const std::string& name)
{
    if (!IsListedOrSay(GetAvailableOutputDeviceNames(), name, "output"))
        return false;
    ALCdevice* device = alcOpenDevice(name.c_str());
    if (!device || !AdoptOutputDevice(device, nullptr))
    {
        Print(LogLevel::Warning, "Audio output device \"%s\" could not be opened\n", name.c_str());
        return false;
    }
    return true;
}
