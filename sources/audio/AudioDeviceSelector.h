#pragma once
#include "common/VeApi.h"

#include <AL/alc.h>
#include <string>
#include <vector>

class AudioTestAccess;

// The process's OpenAL output device and context and its capture device (12000 Hz,
// 16-bit mono, a capture buffer of kCaptureBufferBlocks scene blocks), listed and switched
// by name for the settings menu and the hosts. Every source and buffer belongs to the
// context, so a new output context sets the context-dirty flag, by which the audio scene
// and the other owners of sources learn that theirs must be made again.
//
// Without any output device the selector logs it once and runs on a device that renders
// nothing (OpenAL Soft's loopback device), so the rest of the engine keeps a context.
// A switch opens the new device before it lets the old one go: a device that cannot be
// opened changes nothing.
class VE_API AudioDeviceSelector
{
public:
    static constexpr int kCaptureRate = 12000;
    static constexpr int kBlockSamples = 1354;
    // Room for four blocks, so that a frame rate below one block per frame (about
    // 8.9 updates a second) loses nothing: each update takes every complete block.
    static constexpr int kCaptureBufferBlocks = 4;

    // Opens the default output and capture devices, then the devices the settings
    // "defaultAudioOutput" and "defaultAudioInput" name when they are listed. Capture is
    // started on a configured device; the default one is started by the audio scene.
    AudioDeviceSelector();
    ~AudioDeviceSelector();
    AudioDeviceSelector(const AudioDeviceSelector&) = delete;
    AudioDeviceSelector& operator=(const AudioDeviceSelector&) = delete;

    // The names OpenAL lists, in its order; empty when it lists none.
    std::vector<std::string> GetAvailableInputDeviceNames() const;
    std::vector<std::string> GetAvailableOutputDeviceNames() const;
    // Without a capture device OpenAL answers the first listed capture device.
    std::string GetCurrentInputDeviceName() const;
    std::string GetCurrentOutputDeviceName() const;
    std::string GetDefaultInputDeviceName() const;
    std::string GetDefaultOutputDeviceName() const;

    // Switch to a listed device by its exact name. False (with the reason logged) for a
    // name that is not listed or cannot be opened; the current device then stays.
    // A new capture device is started; a new output context sets the dirty flag.
    bool SetInputDevice(const std::string& name);
    bool SetOutputDevice(const std::string& name);

    bool GetIsContextDirty() const { return m_contextDirty; }
    void SetIsContextDirty(bool dirty) { m_contextDirty = dirty; }

    // May be null (no microphone).
    ALCdevice* GetCurrentInputDevice() const { return m_captureDevice; }
    ALCcontext* GetCurrentOutputContext() const { return m_context; }

private:
    friend class AudioTestAccess;

    // Makes a context on an open device, makes it current, then lets the old context and
    // its device go and sets the dirty flag. False (the device closed) when no context
    // can be made on it.
    bool AdoptOutputDevice(ALCdevice* device, const ALCint* attributes);
    void OpenDefaultOutput();

    ALCcontext* m_context = nullptr;
    ALCdevice* m_captureDevice = nullptr;
    bool m_contextDirty = false;
};
