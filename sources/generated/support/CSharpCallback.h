#pragma once
#include "common/VeApi.h"
#include <functional>
#include <string>

// The host's callback object, subclassed in the host's language through the
// bindings (a director class). Components keep a plain pointer to one that they do
// not own and call it when something happens; a null pointer means no callback.
// The base does nothing. The virtual operations keep this order: the exported
// layout depends on it.
class VE_API CSharpCallback
{
public:
    virtual ~CSharpCallback();
    virtual void PerformVoidCallback();
    virtual void PerformVoidCallbackStringArg(const std::string& text);
    virtual void PerformVoidCallbackIntArg(const int& value);
    virtual void PerformVoidCallbackFloatArg(float value);
    virtual void CancelCallback();
};

// A function that calls callback->PerformVoidCallback(), for the engine's slots that
// take a std::function (ConfigManager::SetVariableChangedCallback); empty for null.
// The callback is not owned and must outlive the function's use.
VE_API std::function<void()> MakeVoidFunction(CSharpCallback* callback);
