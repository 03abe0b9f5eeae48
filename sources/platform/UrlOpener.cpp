#include "platform/UrlOpener.h"

#include "platform/ChildProcess.h"

#include <chrono>

namespace Platform
{
namespace
{
class XdgUrlOpener final : public UrlOpener
{
public:
    bool Open(const std::string& address) override
    {
        if (!IsWebAddress(address))
            return false;
        ProgramRun run;
        // xdg-open starts the browser and returns; a hung opener must not hold the menus.
        run.timeout = std::chrono::seconds(10);
        return RunProgram("xdg-open", {address}, run).Succeeded();
    }
};
} // namespace

InstallableSeam<UrlOpener>& UrlOpeners()
{
    static InstallableSeam<UrlOpener> seam(std::make_shared<XdgUrlOpener>());
    return seam;
}

bool IsWebAddress(const std::string& address)
{
    const bool scheme = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
    if (!scheme)
        return false;
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    return true;
}
} // namespace Platform
