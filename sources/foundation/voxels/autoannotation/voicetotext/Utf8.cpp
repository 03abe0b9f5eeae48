#include "foundation/voxels/autoannotation/voicetotext/detail/Utf8.h"

#include <utf8.h>

namespace VoiceToTextDetail
{
static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters hold whole code points");

std::optional<std::wstring> Utf8ToWideChecked(const std::string& utf8)
{
    if (!utf8::is_valid(utf8.begin(), utf8.end()))
    {
        return std::nullopt;
    }
    std::wstring wide;
    utf8::utf8to32(utf8.begin(), utf8.end(), std::back_inserter(wide));
    return wide;
}

std::wstring Utf8ToWide(const std::string& utf8)
{
    std::string valid;
    utf8::replace_invalid(utf8.begin(), utf8.end(), std::back_inserter(valid));
    return *Utf8ToWideChecked(valid);
}
} // namespace VoiceToTextDetail
