#pragma once
#include "common/VeApi.h"

#include <string>

class CSharpCallback;
class LaunchServices;

// Launch requests another process hands the running engine: joining a private room by its
// access code, or a data-sharing link that goes on to the host. A request is only recorded
// when it arrives (ReceiveLaunchText, from the host's binding or the desktop's launcher);
// the per-frame checks act on it on the thread that owns the window.
//
// A launch text is split at every ":" (two adjacent colons give an empty token): exactly
// three tokens carry an access code as the third (six of [0-9a-z]); four or more whose
// third is "tessery" are a data-sharing link, the whole text. Anything else is ignored.
//
//   DDEHandler::ReceiveLaunchText("veltrin::abc123");
//   handler.CheckForPrivateServerLaunch(); // looks the room up and joins it
class VE_API DDEHandler
{
public:
    explicit DDEHandler(LaunchServices* services);
    ~DDEHandler();
    DDEHandler(const DDEHandler&) = delete;
    DDEHandler& operator=(const DDEHandler&) = delete;

    // The operating system's launch conversation; this platform has none, so both only
    // answer 0 and launches arrive through ReceiveLaunchText.
    static int Init();
    static int Free();

    // Records a launch text (at most 255 bytes are read, up to the first NUL). A newer
    // access code replaces a pending one; a link arriving while one is pending is dropped.
    // True when the text was recorded.
    static bool ReceiveLaunchText(const std::string& text);
    // Drops what is pending (a host starting again, tests).
    static void ClearPending();
    static bool HasPendingAccessCode();
    static bool HasPendingTesseryLink();

    // With a pending access code: looks the room up, refuses an unknown code or another
    // version's server with a message box, else stops what a join would disturb and joins.
    // The request is dropped in every case.
    void CheckForPrivateServerLaunch();
    // With the check on and a link pending: hands it to the host's callback once.
    void CheckForTesseryLaunch();
    void SetTesseryCheckEnabled(bool enabled) { m_tesseryCheck = enabled; }
    bool GetTesseryCheckEnabled() const { return m_tesseryCheck; }
    // Not owned; null clears it.
    void SetTesseryLinkCallback(CSharpCallback* callback) { m_linkCallback = callback; }

    static constexpr size_t kMaxLaunchText = 255;

private:
    LaunchServices* m_core;
    CSharpCallback* m_linkCallback = nullptr;
    bool m_tesseryCheck = false;
};
