#pragma once
#include "common/VeApi.h"

#include <atomic>
#include <cstdarg>
#include <string>
#include <vector>

// Programming errors are reported through VEASSERT: it logs the expression and
// location, lets the host dump its log, and asks (Debug, Ignore, Continue).
// Ignore silences that call site for the rest of the run; Continue goes on after
// the macro with the failed condition, so callers still handle the failure.
//
//   VEASSERT(size > 0, "Got %d voxels", size);

// Set by the host; called before the dialog so the log is saved first.
VE_API extern void (*DumpLog)();

// Returns 0 for Debug, 1 for Ignore, 2 for Continue.
VE_API int AssertMessage(const char* file, int line, const char* expression, const char* format,
                         ...) __attribute__((format(printf, 4, 5)));
VE_API int AssertMessageV(const char* file, int line, const char* expression, const char* format,
                          va_list args);

// A question with 2 or 3 answers; the index of the chosen one, or -1.
VE_API int Ask(const std::vector<std::string>& options, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

VE_API void ErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
VE_API void NotificationMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows a box whose Yes, No and Cancel buttons carry the given captions; returns
// the box's answer (IDYES 6, IDNO 7, IDCANCEL 2, ...). The owner is unused: the
// engine has no window of its own for boxes.
VE_API int MessageBoxWithButtons(void* owner, const char* text, const char* caption, unsigned type,
                                 const std::vector<std::string>& captions);

// The captions of the box shown last (process-wide; "Button1".."Button3" at start).
VE_API std::vector<std::string> GetButtonCaptions();

namespace Qe::Detail
{
// The body of VEASSERT once its expression failed; sets ignored on Ignore.
VE_API void AssertFailed(const char* file, int line, const char* expression,
                         std::atomic<bool>& ignored, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
} // namespace Qe::Detail

#define VEASSERT(expression, ...)                                                                  \
    do                                                                                             \
    {                                                                                              \
        static std::atomic<bool> veAssertIgnored_{false};                                          \
        if (!veAssertIgnored_.load(std::memory_order_relaxed) && !(expression))                    \
        {                                                                                          \
            ::Qe::Detail::AssertFailed(__FILE__, __LINE__, #expression, veAssertIgnored_,          \
                                       __VA_ARGS__);                                               \
        }                                                                                          \
    } while (0)
