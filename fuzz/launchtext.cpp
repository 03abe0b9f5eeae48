// A launch text handed to the running engine: any bytes are recorded or ignored, and the
// frame's check then looks up only an access code of six lower-case letters and digits.
#include "ipc/DDEHandler.h"
#include "ipc/LaunchServices.h"
#include "platform/MessageBox.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
class Services : public LaunchServices
{
public:
    ServerInfo FindPrivateRoom(const std::string& code) override
    {
        if (code.size() != 6)
            std::abort();
        for (char c : code)
        {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
                std::abort();
        }
        ServerInfo server;
        server.name = code[0] < 'm' ? "DNE" : "i-1";
        server.procHash = code[1] < 'm' ? "other" : "hash";
        return server;
    }
    std::string GetProcessorHash() const override { return "hash"; }
    int GetNarrationState() const override { return 2; }
    void StopNarrationPlaying() override {}
    void StopNarrationRecording() override {}
    bool IsAudioRecording() const override { return true; }
    void StopAudioRecording() override {}
    int GetMultiplayerState() const override { return 2; }
    void LeaveMultiplayer() override {}
    void JoinMultiplayer(const ServerInfo&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (Platform::SetMessageBoxHandler([](const Platform::MessageBoxRequest&)
                                                              { return int(Platform::IDOK); }),
                               true);
    (void)quiet;
    static Services services;
    DDEHandler handler(&services);
    handler.SetTesseryCheckEnabled(true);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Split in two, as two requests arriving before a frame.
    DDEHandler::ReceiveLaunchText(std::string(text.substr(0, size / 2)));
    DDEHandler::ReceiveLaunchText(std::string(text.substr(size / 2)));
    handler.CheckForPrivateServerLaunch();
    handler.CheckForTesseryLaunch();
    if (DDEHandler::HasPendingAccessCode() || DDEHandler::HasPendingTesseryLink())
        std::abort();
    DDEHandler::ClearPending();
    return 0;
}
