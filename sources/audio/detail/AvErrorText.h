#pragma once
extern "C"
{
#include <libavutil/error.h>
}

#include <string>

namespace AudioDetail
{
// FFmpeg's text for one of its error codes.
inline std::string AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE * 4] = {};
    av_strerror(code, text, sizeof text);
    return text;
}
} // namespace AudioDetail
