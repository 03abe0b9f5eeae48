#include "generated/support/CSharpCallback.h"

CSharpCallback::~CSharpCallback() = default;

void CSharpCallback::PerformVoidCallback() {}

void CSharpCallback::PerformVoidCallbackStringArg(const std::string&) {}

void CSharpCallback::PerformVoidCallbackIntArg(const int&) {}

void CSharpCallback::PerformVoidCallbackFloatArg(float) {}

void CSharpCallback::CancelCallback() {}

std::function<void()> MakeVoidFunction(CSharpCallback* callback)
{
    if (!callback)
    {
        return {};
    }
    return [callback] { callback->PerformVoidCallback(); };
}
