#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace Platform
{
namespace
{
std::mutex g_handlerMutex;
MessageBoxHandler g_handler;
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    std::swap(g_handler, handler);
    return handler;
}

bool HasMessageBoxHandler()
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    return bool(g_handler);
}

int DefaultMessageBoxAnswer(unsigned type)
{
    switch (type & 0xF)
    {
    case MB_OK:
        return IDOK;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    default:
        return IDCLOSED;
    }
}

int ShowMessageBox(const MessageBoxRequest& request)
{
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler)
    {
        return handler(request);
    }
    std::fprintf(stderr, "[message box] %s: %s\n", request.caption.c_str(), request.text.c_str());
    return DefaultMessageBoxAnswer(request.type);
}
} // namespace Platform
