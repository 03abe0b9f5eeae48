#include "ipc/DDEHandler.h"

#include "generated/support/CSharpCallback.h"
#include "ipc/LaunchServices.h"
#include "logging/Print.h"
#include "platform/MessageBox.h"

#include <mutex>
#include <vector>

namespace
{
// One launch conversation per process: what arrived and waits for the next frame. The
// text may arrive on another thread than the frame's (the host's binding, a launcher).
struct Pending
{
    std::mutex mutex;
    std::string accessCode;
    bool accessCodePending = false;
    std::string link;
    bool linkPending = false;
};

Pending& ThePending()
{
    static Pending pending;
    return pending;
}

std::vector<std::string_view> Tokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    size_t start = 0;
    while (true)
    {
        const size_t colon = text.find(':', start);
        tokens.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos)
            return tokens;
        start = colon + 1;
    }
}

bool IsAccessCode(std::string_view code)
{
    if (code.size() != 6)
        return false;
    for (char c : code)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

void ShowError(const std::string& text, const std::string& caption)
{
    Platform::MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.type = Platform::MB_ICONERROR;
    Platform::ShowMessageBox(request);
}
} // namespace

DDEHandler::DDEHandler(LaunchServices* services) : m_core(services) {}

DDEHandler::~DDEHandler() = default;

int DDEHandler::Init()
{
    return 0;
}

int DDEHandler::Free()
{
    return 0;
}

bool DDEHandler::ReceiveLaunchText(const std::string& received)
{
    std::string_view text(received);
    text = text.substr(0, kMaxLaunchText);
    text = text.substr(0, text.find('\0'));
    const std::vector<std::string_view> tokens = Tokens(text);
    Pending& pending = ThePending();
    if (tokens.size() == 3)
    {
        if (!IsAccessCode(tokens[2]))
        {
            // An empty token is no request; other text is no code the directory issues.
            if (!tokens[2].empty())
                VE_LOG_WARNING("A launch request's access code is not six lower-case letters "
                               "or digits; it was ignored");
            return false;
        }
        std::lock_guard<std::mutex> lock(pending.mutex);
        pending.accessCode = std::string(tokens[2]);
        pending.accessCodePending = true;
        return true;
    }
    if (tokens.size() >= 4 && tokens[2] == "tessery")
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        if (pending.linkPending)
            return false;
        pending.link = std::string(text);
        pending.linkPending = true;
        return true;
    }
    return false;
}

void DDEHandler::ClearPending()
{
    Pending& pending = ThePending();
    std::lock_guard<std::mutex> lock(pending.mutex);
    pending.accessCode.clear();
    pending.accessCodePending = false;
    pending.link.clear();
    pending.linkPending = false;
}

bool DDEHandler::HasPendingAccessCode()
{
    Pending& pending = ThePending();
    std::lock_guard<std::mutex> lock(pending.mutex);
    return pending.accessCodePending && !pending.accessCode.empty();
}

bool DDEHandler::HasPendingTesseryLink()
{
    Pending& pending = ThePending();
    std::lock_guard<std::mutex> lock(pending.mutex);
    return pending.linkPending;
}

void DDEHandler::CheckForPrivateServerLaunch()
{
    std::string code;
    {
        Pending& pending = ThePending();
        std::lock_guard<std::mutex> lock(pending.mutex);
        if (!pending.accessCodePending || pending.accessCode.empty())
            return;
        // Taken before the lookup: the request is dropped whatever the directory answers.
        code.swap(pending.accessCode);
        pending.accessCodePending = false;
    }
    if (!m_core)
        return;
    ServerInfo server = m_core->FindPrivateRoom(code);
    if (server.name == "DNE")
    {
        ShowError("Could not find a server with access code: " + code, "Invalid Access Code");
        return;
    }
    if (server.procHash != m_core->GetProcessorHash())
    {
        ShowError("This version of Veltrin is not compatible with the selected server.",
                  "Incompatible Server Version");
        return;
    }
    // The directory's answer names the room but not its code, and the room's server lets in
    // only those who present it.
    server.accessCode = code;
    if (m_core->GetNarrationState() == 2)
        m_core->StopNarrationPlaying();
    if (m_core->GetNarrationState() == 1)
        m_core->StopNarrationRecording();
    if (m_core->IsAudioRecording())
        m_core->StopAudioRecording();
    const int state = m_core->GetMultiplayerState();
    if (state == 2)
        m_core->LeaveMultiplayer();
    if (state == 0 || state == 2)
        m_core->JoinMultiplayer(server);
}

void DDEHandler::CheckForTesseryLaunch()
{
    if (!m_tesseryCheck)
        return;
    std::string link;
    {
        Pending& pending = ThePending();
        std::lock_guard<std::mutex> lock(pending.mutex);
        if (!pending.linkPending || pending.link.size() < 2)
            return;
        pending.linkPending = false;
        link.swap(pending.link);
    }
    if (m_linkCallback)
        m_linkCallback->PerformVoidCallbackStringArg(link);
}
