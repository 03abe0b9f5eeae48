#pragma once
// A real DICOM archive for the PACS tests: DCMTK's dcmqrscp on loopback, serving
// files the test registers, started under timeout(1) and ended by its id.
#include "pacs/DicomRecords.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace PacsTest
{
// pydicom's five-slice CT study of 16 x 16 voxels.
std::filesystem::path CtStudyFolder();
std::vector<std::filesystem::path> CtStudyFiles();
// Its Study Instance UID.
std::string CtStudyUID();

// An archive record as a user enters it.
inline DicomServerInfo Server(std::string name, std::string ae, std::string host, std::string port)
{
    DicomServerInfo server;
    server.name = std::move(name);
    server.aeTitle = std::move(ae);
    server.host = std::move(host);
    server.port = std::move(port);
    return server;
}

// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
int FreePort();
// Whether something accepts connections on 127.0.0.1:port.
bool Accepts(int port);
// A program of the DCMTK tools, run to its end; its exit code (-1 when it did not run).
int RunTool(const std::vector<std::string>& arguments);

struct ArchiveOptions
{
    std::vector<std::filesystem::path> files = {};
    bool disableGet = false;                 // the archive then retrieves by C-MOVE only
    int movePort = 0;                        // where it delivers to the AE "VELTRIN" (127.0.0.1)
    std::vector<std::string> arguments = {}; // more of dcmqrscp's options
};

class Archive
{
public:
    explicit Archive(const ArchiveOptions& options);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Serving: dcmqrscp started and accepting on Port().
    bool Ready() const { return m_ready; }
    int Port() const { return m_port; }
    const std::string& AE() const { return m_ae; }
    // The archive's log (dcmqrscp's output), for messages of failed tests.
    std::string Log() const;

private:
    VeTest::TempDir m_folder;
    std::string m_ae = "ARCHIVE";
    int m_port = 0;
    int m_pid = -1;
    bool m_ready = false;
};

// A loopback port that takes connections and never answers: a stalled archive.
class SilentPeer
{
public:
    // On a port of the system's choice, or on `port`.
    explicit SilentPeer(int port = 0);
    ~SilentPeer();
    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
};
} // namespace PacsTest

#include "configsettings/ConfigManager.h"
#include "support/ConfigSandbox.h"

#include <cstdlib>
#include <optional>

namespace PacsTest
{
// The settings of one test, and a LocalAppData root of its own (for "TempDCM").
class PacsSandbox
{
public:
    PacsSandbox()
    {
        const char* state = std::getenv("XDG_STATE_HOME");
        if (state)
            m_savedState = state;
        setenv("XDG_STATE_HOME", m_state.Path().c_str(), 1);
        ConfigManager::SetStringVariable("aeTitle", "VELTRIN");
        ConfigManager::SetIntVariable("dicomTimeout", 10);
        movePort = FreePort();
        ConfigManager::SetIntVariable("dicomMovePort", movePort);
    }
    ~PacsSandbox()
    {
        if (m_savedState)
            setenv("XDG_STATE_HOME", m_savedState->c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }
    std::filesystem::path TempDCM() const;

    int movePort = 0;

private:
    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_state;
    std::optional<std::string> m_savedState;
};
} // namespace PacsTest

namespace PacsTest
{
// A test certificate authority and a certificate it signed for 127.0.0.1.
struct TestAuthority
{
    explicit TestAuthority(const std::filesystem::path& folder, const std::string& name);
    bool made = false;
    std::filesystem::path caFile;
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// The archive behind TLS, by a small relay of the tests.
class TlsFront
{
public:
    TlsFront(const TestAuthority& authority, int archivePort);
    ~TlsFront();
    int Port() const { return m_port; }

private:
    VeTest::TempDir m_folder;
    int m_pid = -1;
    int m_port = 0;
};
} // namespace PacsTest
