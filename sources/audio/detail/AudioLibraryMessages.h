#pragma once

namespace AudioDetail
{
// What the ALSA library says while OpenAL looks for devices through it goes to the
// engine's log as information instead of standard error. Called before the process's
// first OpenAL call, any number of times.
void RouteAudioLibraryMessages();

// While it lives, OpenAL starts without its own log on standard error unless the user
// asked for one (its ALSOFT_LOGLEVEL variable): OpenAL reads the variable once, at its
// first call, so the first device is opened inside one. The environment is put back
// afterwards.
class QuietOpenALStart
{
public:
    QuietOpenALStart();
    ~QuietOpenALStart();
    QuietOpenALStart(const QuietOpenALStart&) = delete;
    QuietOpenALStart& operator=(const QuietOpenALStart&) = delete;

private:
    bool m_set = false;
};
} // namespace AudioDetail
