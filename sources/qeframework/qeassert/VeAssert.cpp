#include "qeframework/qeassert/VeAssert.h"

#include "logging/Print.h"
#include "logging/SourcePath.h"
#include "platform/MessageBox.h"

#include <csignal>
#include <cstdio>
#include <mutex>

void (*DumpLog)() = nullptr;

namespace
{
// Messages longer than this are cut, as the dialogs always did.
constexpr size_t kMessageBufferSize = 2048;
constexpr size_t kCaptionBufferSize = 256;

// Two threads may show boxes at once: the list is guarded so that they can at
// worst see each other's captions, never a half-assigned list.
std::mutex g_captionMutex;
std::vector<std::string> g_buttonCaptions = {"Button1", "Button2", "Button3"};

std::string FormatMessage(const char* format, va_list args)
{
    char buffer[kMessageBufferSize];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    return buffer;
}

// The log holds the message whether or not a box shows it: a host without a message-box
// handler (a script) reads it there, and nothing of it reaches standard output or error.
void ShowMessageV(int level, const char* caption, const char* format, va_list args)
{
    const std::string message = FormatMessage(format, args);
    Print(level, "%s: %s", caption, message.c_str());
    if (!Platform::HasMessageBoxHandler())
    {
        return;
    }
    const std::string text = message + "\n";
    Platform::MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.type = Platform::MB_OK | Platform::MB_ICONWARNING | Platform::MB_SYSTEMMODAL;
    Platform::ShowMessageBox(request);
}
} // namespace

std::vector<std::string> GetButtonCaptions()
{
    std::lock_guard<std::mutex> lock(g_captionMutex);
    return g_buttonCaptions;
}

int MessageBoxWithButtons(void* /*owner*/, const char* text, const char* caption, unsigned type,
                          const std::vector<std::string>& captions)
{
    {
        std::lock_guard<std::mutex> lock(g_captionMutex);
        if (&captions != &g_buttonCaptions)
        {
            g_buttonCaptions = captions;
        }
    }
    Platform::MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.type = type;
    request.buttonCaptions = captions;
    return Platform::ShowMessageBox(request);
}

int AssertMessageV(const char* file, int line, const char* expression, const char* format,
                   va_list args)
{
    const std::string text = FormatMessage(format, args) + "\n" + expression + " - is false\n";
    char caption[kCaptionBufferSize];
    std::snprintf(caption, sizeof(caption), "VEASSERT failed at: %s(%d)", file, line);
    std::printf("%s\n%s\n", caption, text.c_str());
    std::fflush(stdout);
    const int result = MessageBoxWithButtons(nullptr, text.c_str(), caption,
                                             Platform::MB_YESNOCANCEL | Platform::MB_ICONWARNING |
                                                 Platform::MB_SYSTEMMODAL,
                                             {"Debug", "Ignore", "Continue"});
    if (result == Platform::IDCANCEL)
    {
        return 2;
    }
    if (result == Platform::IDNO)
    {
        return 1;
    }
    return 0;
}

int AssertMessage(const char* file, int line, const char* expression, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = AssertMessageV(file, line, expression, format, args);
    va_end(args);
    return result;
}

int Ask(const std::vector<std::string>& options, const char* format, ...)
{
    VEASSERT(options.size() > 1 && options.size() < 4, "Should be 2 or 3");
    va_list args;
    va_start(args, format);
    const std::string text = FormatMessage(format, args) + "\n";
    va_end(args);
    const char* caption = "Question";
    std::printf("%s\n%s\n", caption, text.c_str());
    std::fflush(stdout);
    unsigned type = Platform::MB_OK;
    if (options.size() == 2)
    {
        type = Platform::MB_YESNO;
    }
    else if (options.size() == 3)
    {
        type = Platform::MB_YESNOCANCEL;
    }
    type |= Platform::MB_ICONQUESTION | Platform::MB_SYSTEMMODAL;
    switch (MessageBoxWithButtons(nullptr, text.c_str(), caption, type, options))
    {
    case Platform::IDYES:
        return 0;
    case Platform::IDNO:
        return 1;
    case Platform::IDCANCEL:
        return 2;
    default:
        return -1;
    }
}

void ErrorMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowMessageV(LogLevel::Error, "Error", format, args);
    va_end(args);
}

void NotificationMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowMessageV(LogLevel::Warning, "Notification", format, args);
    va_end(args);
}

namespace Qe::Detail
{
void AssertFailed(const char* file, int line, const char* expression, std::atomic<bool>& ignored,
                  const char* format, ...)
{
    file = SourcePathInTree(file);
    Print(LogLevel::Warning, "%s(%d): %s", file, line, expression);
    PrintFunc("File:%s\nline:%d\n", file, line);
    va_list args;
    va_start(args, format);
    PrintV(LogLevel::Warning, format, args);
    va_end(args);
    PrintFunc("File:%s\nline:%d\n", file, line);
    if (DumpLog)
    {
        DumpLog();
    }
    va_start(args, format);
    const int result = AssertMessageV(file, line, expression, format, args);
    va_end(args);
    if (result == 1)
    {
        ignored.store(true, std::memory_order_relaxed);
    }
    else if (result == 0)
    {
        std::raise(SIGTRAP);
    }
}
} // namespace Qe::Detail
