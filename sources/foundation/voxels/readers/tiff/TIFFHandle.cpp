#include "foundation/voxels/readers/tiff/detail/TIFFHandle.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace TIFFDetail
{
namespace
{
// A hostile file can make libtiff complain once per strip: keep the log readable.
constexpr size_t kMaxErrorText = 1000;

// No single allocation libtiff makes for its own bookkeeping and raw strip bytes
// needs more; claims beyond this come from damaged or hostile files.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(2) << 30;
} // namespace

TIFFHandle::TIFFHandle(const std::string& path, bool headerOnly)
{
    // libtiff would only say that it cannot read the header.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
    {
        m_errors = "it is a folder, not a file";
        return;
    }
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
    {
        m_errors = "out of memory";
        return;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TIFFHandle::OnError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TIFFHandle::OnWarning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
    // 'm': read, do not map; 'h': header only.
    m_tif = TIFFOpenExt(path.c_str(), headerOnly ? "rmh" : "rm", options);
    TIFFOpenOptionsFree(options);
}

TIFFHandle::~TIFFHandle()
{
    if (m_tif != nullptr)
    {
        TIFFClose(m_tif);
    }
}

bool TIFFHandle::GoToPage(uint64_t ifdOffset)
{
    return m_tif != nullptr && TIFFSetSubDirectory(m_tif, ifdOffset) == 1;
}

std::string TIFFHandle::TakeErrors()
{
    // Some failures (a directory chain that loops) are only warned about.
    std::string errors = m_errors.empty() ? m_warnings : m_errors;
    m_errors.clear();
    m_warnings.clear();
    return errors.empty() ? std::string("the file is damaged") : errors;
}

void TIFFHandle::Append(std::string& text, const char* module, const char* format, va_list args)
{
    if (text.size() >= kMaxErrorText)
    {
        return;
    }
    char message[512];
    std::vsnprintf(message, sizeof(message), format, args);
    if (!text.empty())
    {
        text += "; ";
    }
    if (module != nullptr && *module != '\0')
    {
        text += module;
        text += ": ";
    }
    text += message;
    if (text.size() > kMaxErrorText)
    {
        text.resize(kMaxErrorText);
        text += "...";
    }
}

int TIFFHandle::OnError(TIFF* /*tif*/, void* self, const char* module, const char* format,
                        va_list args)
{
    if (self != nullptr)
    {
        Append(static_cast<TIFFHandle*>(self)->m_errors, module, format, args);
    }
    return 1; // handled: the process-wide handler stays silent
}

int TIFFHandle::OnWarning(TIFF* /*tif*/, void* self, const char* module, const char* format,
                          va_list args)
{
    if (self != nullptr)
    {
        Append(static_cast<TIFFHandle*>(self)->m_warnings, module, format, args);
    }
    return 1;
}
} // namespace TIFFDetail
