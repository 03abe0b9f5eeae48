#pragma once
#include "common/VeApi.h"

#include <memory>
#include <string>

// Asks the version service whether a newer build exists and, if so, which installer
// it is, and offers the update in a yes/no box whose check box suppresses it for
// good (remembered per user).
//
// An update is offered (status 3) only for an installer answer signed with the
// Ed25519 key of the setting "updateSigningKey" (base64 of the 32-byte public key):
// the answer to "serverApp/getInstallerName/" is
//   {"fileName": "<one plain file name>", "sha256": "<64 lower-case hex digits>",
//    "version": "<the newer build number>", "signature": "<base64 of 64 bytes>"}
// and the signature covers the text "<version>\n<fileName>\n<sha256>". The host
// checks the installer it downloads against GetUpdateInstallerSha256 (or
// VerifyInstaller) before it runs it. Without a key, or with an answer that does not
// verify, a newer version is only reported (GetLatestVersion) and the status is 2.
//
// The service is the "version" entry of the settings' service table. The answers
// are handled on the HTTP service's workers; the getters may be called from any thread.
class VE_API VersionChecker
{
public:
    enum Status
    {
        STATUS_UNKNOWN = 0,
        STATUS_NO_VERSION = 1,   // no usable answer to the version request
        STATUS_UP_TO_DATE = 2,   // no newer build, or none that can be offered
        STATUS_UPDATE_READY = 3, // a newer build with a verified installer answer
    };

    // The build number text ("local" for a local build); checks at once.
    explicit VersionChecker(const std::string& buildNumber);
    ~VersionChecker();
    VersionChecker(const VersionChecker&) = delete;
    VersionChecker& operator=(const VersionChecker&) = delete;

    // Queues the version request and returns at once.
    void CheckForUpdate();
    int IsUpdateAvailable() const;
    // The installer's file name and SHA-256 (64 lower-case hex digits); empty below status 3.
    std::string GetUpdateInstallerName() const;
    std::string GetUpdateInstallerSha256() const;
    // The newest build number the service reported; 0 before an answer.
    int GetLatestVersion() const;
    int GetBuildNumber() const;
    bool IsLocalBuild() const;
    // True when the file's SHA-256 is the verified installer's (status 3 only).
    bool VerifyInstaller(const std::string& path) const;

    // Shows "Update Available" (Yes/No with a check box that suppresses it for good);
    // 6 for Yes, 7 for No, 1 without showing it once the user suppressed it.
    int AskShouldUpdate();

    struct State;

private:
    int m_promptNumber = 0;
    std::shared_ptr<State> m_state;
};
