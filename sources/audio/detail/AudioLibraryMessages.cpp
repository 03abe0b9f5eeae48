#include "audio/detail/AudioLibraryMessages.h"

#include "logging/Print.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace AudioDetail
{
namespace
{
void ToEngineLog(const char* file, int line, const char* function, int error, const char* format,
                 ...)
{
    (void)file;
    (void)line;
    (void)function;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (error != 0)
        Print(LogLevel::Info, "ALSA: %s: %s", text, snd_strerror(error));
    else
        Print(LogLevel::Info, "ALSA: %s", text);
}
} // namespace

void RouteAudioLibraryMessages()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&ToEngineLog); });
}

namespace
{
constexpr const char* kLogLevel = "ALSOFT_LOGLEVEL";
}

QuietOpenALStart::QuietOpenALStart()
{
    // 0 is the library's documented "no logging"; a level the user set stays.
    if (!std::getenv(kLogLevel))
        m_set = setenv(kLogLevel, "0", 0) == 0;
}

QuietOpenALStart::~QuietOpenALStart()
{
    if (m_set)
        unsetenv(kLogLevel);
}
} // namespace AudioDetail
