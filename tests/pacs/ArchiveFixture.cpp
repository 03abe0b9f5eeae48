#include "ArchiveFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace PacsTest
{
namespace
{
pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& output)
{
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = output.empty() ? "/dev/null" : output.string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}
} // namespace

std::filesystem::path CtStudyFolder()
{
    return "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/98892001/CT5N";
}

std::vector<std::filesystem::path> CtStudyFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(CtStudyFolder()))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string CtStudyUID()
{
    return "1.3.6.1.4.1.5962.1.1.0.0.0.1194734704.16302.0.1";
}

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

bool Accepts(int port)
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    const bool connected =
        connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return connected;
}

int RunTool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> bounded = {"timeout", "60"};
    bounded.insert(bounded.end(), arguments.begin(), arguments.end());
    const pid_t pid = Spawn(bounded, {});
    if (pid <= 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Archive::Archive(const ArchiveOptions& options)
{
    const std::filesystem::path db = m_folder / "db";
    std::filesystem::create_directories(db);
    std::vector<std::string> index = {"dcmqridx", db.string()};
    for (size_t i = 0; i < options.files.size(); ++i)
    {
        const std::filesystem::path copy = db / ("object" + std::to_string(i) + ".dcm");
        std::filesystem::copy_file(options.files[i], copy);
        index.push_back(copy.string());
    }
    if (RunTool(index) != 0)
        return;
    m_port = FreePort();
    std::ofstream config(m_folder / "dcmqrscp.cfg");
    config << "NetworkTCPPort = " << m_port << "\nMaxPDUSize = 16384\nMaxAssociations = 16\n"
           << "HostTable BEGIN\nveltrin = (VELTRIN, 127.0.0.1, "
           << (options.movePort ? options.movePort : 1) << ")\nHostTable END\n"
           << "VendorTable BEGIN\nVendorTable END\nAETable BEGIN\n"
           << m_ae << " " << db.string() << " RW (200, 1024mb) ANY\nAETable END\n";
    config.close();
    std::vector<std::string> run = {"timeout", "120", "dcmqrscp", "-c",
                                    (m_folder / "dcmqrscp.cfg").string()};
    if (options.disableGet)
        run.push_back("--disable-get");
    run.insert(run.end(), options.arguments.begin(), options.arguments.end());
    run.push_back(std::to_string(m_port));
    m_pid = Spawn(run, m_folder / "archive.log");
    for (int i = 0; i < 200 && m_pid > 0 && !m_ready; ++i)
    {
        m_ready = Accepts(m_port);
        if (!m_ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

Archive::~Archive()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

std::string Archive::Log() const
{
    std::ifstream in(m_folder / "archive.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

SilentPeer::SilentPeer(int port)
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listener, 4);
    socklen_t size = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
}

SilentPeer::~SilentPeer()
{
    close(m_listener);
}
} // namespace PacsTest

#include "qeframework/qefilesystem/FileSystem.h"

std::filesystem::path PacsTest::PacsSandbox::TempDCM() const
{
    return Qe::FileSystem::GetAbsolutePath("TempDCM", Qe::Location::LocalAppData);
}

namespace PacsTest
{
TestAuthority::TestAuthority(const std::filesystem::path& folder, const std::string& name)
{
    caFile = folder / (name + "-ca.pem");
    certificate = folder / (name + "-server.pem");
    key = folder / (name + "-server.key");
    const std::string caKey = (folder / (name + "-ca.key")).string();
    const std::string request = (folder / (name + "-server.csr")).string();
    const std::string extensions = (folder / (name + "-ext.cnf")).string();
    std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\n";
    made =
        RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                 "/CN=" + name + " test CA", "-keyout", caKey, "-out", caFile.string()}) == 0 &&
        RunTool({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                 "-keyout", key.string(), "-out", request}) == 0 &&
        RunTool({"openssl", "x509", "-req", "-in", request, "-CA", caFile.string(), "-CAkey", caKey,
                 "-CAcreateserial", "-days", "1", "-extfile", extensions, "-out",
                 certificate.string()}) == 0;
}

TlsFront::TlsFront(const TestAuthority& authority, int archivePort)
{
    const std::filesystem::path portFile = m_folder / "port";
    const std::filesystem::path script =
        std::filesystem::path(VE_PROJECT_DIR) / "tests/pacs/tls_proxy.py";
    m_pid = Spawn({"timeout", "120", "python3", script.string(), portFile.string(),
                   authority.certificate.string(), authority.key.string(),
                   std::to_string(archivePort), "100"},
                  m_folder / "proxy.log");
    for (int i = 0; i < 400 && m_pid > 0 && !m_port; ++i)
    {
        std::ifstream in(portFile);
        if (!(in >> m_port))
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

TlsFront::~TlsFront()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}
} // namespace PacsTest
