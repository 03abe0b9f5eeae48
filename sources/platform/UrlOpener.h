#pragma once
#include "common/VeApi.h"
#include "platform/InstallableSeam.h"

#include <memory>
#include <string>

// Hands a web address to the desktop's default browser. The address goes to "xdg-open" as
// one element of its argument vector, never through a shell; only http and https addresses
// are handed on. Tests install a recorder in place of the browser.
namespace Platform
{
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // False when the address was refused or the opener could not be started.
    virtual bool Open(const std::string& address) = 0;
};

// The opener in use: by default the one that runs "xdg-open".
InstallableSeam<UrlOpener>& UrlOpeners();
// An http or https address without blanks or control characters.
bool IsWebAddress(const std::string& address);
} // namespace Platform
