#include "foundation/pdbmanager/download/MolecularDownloader.h"

#include "foundation/pdbmanager/parsers/MMCIFParser.h"
#include "foundation/pdbmanager/parsers/PDBParser.h"
#include "foundation/pdbmanager/records/MoleculeSerialisation.h"
#include "logging/Print.h"
#include "online/http/Service.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/CFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace
{
std::mutex g_baseUrlMutex;
std::string g_baseUrl = "https://files.rcsb.org/download/";

// What the completion callback of one request leaves for the waiting thread; shared, so
// that a callback that comes after a cancelled wait writes into memory still alive.
struct DownloadExchange
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int status = 0;
};

// A folder of our own under the ProgramData root for one download, removed with what it
// holds when the object goes.
class StagingFolder
{
public:
    StagingFolder()
    {
        const std::filesystem::path root =
            Qe::FileSystem::GetAbsolutePath("downloads", Qe::Location::ProgramData);
        std::error_code error;
        std::filesystem::create_directories(root, error);
        std::string pattern = (root / "structure-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~StagingFolder()
    {
        if (!m_path.empty())
        {
            std::error_code error;
            std::filesystem::remove_all(m_path, error);
        }
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool Valid() const { return !m_path.empty(); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Copies the file to `target` only when no file of that name exists there yet.
bool CopyWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& target)
{
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    std::FILE* out = std::fopen(target.string().c_str(), "wbx");
    if (!out)
        return false;
    std::FILE* in = std::fopen(source.string().c_str(), "rb");
    bool ok = in != nullptr;
    char buffer[1 << 16];
    while (ok)
    {
        const size_t read = std::fread(buffer, 1, sizeof(buffer), in);
        if (read == 0)
            break;
        ok = std::fwrite(buffer, 1, read, out) == read;
    }
    if (in)
        std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        std::filesystem::remove(target, error);
    return ok;
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}
} // namespace

MolecularDownloader::MolecularDownloader() : MolecularDownloader(WebUtils::Service::GetInstance())
{
}

MolecularDownloader::MolecularDownloader(WebUtils::Service& service) : m_service(service) {}

MolecularDownloader::~MolecularDownloader()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state.load() == Downloading)
        m_service.Cancel(m_request);
}

void MolecularDownloader::SetBaseUrl(const std::string& url)
{
    std::lock_guard<std::mutex> lock(g_baseUrlMutex);
    g_baseUrl = url;
}

std::string MolecularDownloader::GetBaseUrl()
{
    std::lock_guard<std::mutex> lock(g_baseUrlMutex);
    return g_baseUrl;
}

bool MolecularDownloader::IsValidIdentifier(const std::string& identifier)
{
    if (identifier.empty() || identifier.size() > 32)
        return false;
    for (char c : identifier)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

int32_t MolecularDownloader::GetParsingPercentage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_parser ? m_parser->GetPercentage() : 0;
}

int MolecularDownloader::Download(const std::string& fileName, const std::string& target)
{
    // A service without workers would keep the request queued for ever.
    if (m_service.GetWorkerCount() == 0)
    {
        VE_LOG_ERROR("Cannot download %s: the HTTP service is not running", fileName.c_str());
        return 0;
    }
    auto exchange = std::make_shared<DownloadExchange>();
    Qe::FileHandle body(std::make_unique<Qe::CFile>(target, Qe::IFile::FILE_WRITE), target);
    if (!body.Valid())
    {
        VE_LOG_ERROR("Cannot write the download %s", target.c_str());
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A fresh request for every file: one that a cancelled wait left behind may still
        // be finishing on the service.
        m_request = WebUtils::UrlRequest();
        m_request.ClearData();
        m_request.SetMethod(WebUtils::UrlRequest::GET);
        m_request.SetUrl(GetBaseUrl() + fileName);
        m_request.SetOnProgress([percentage = m_downloadPercentage](int percent)
                                { percentage->store(percent); });
        m_request.SetOnFinished(
            [exchange](WebUtils::UrlResponsePtr response)
            {
                std::lock_guard<std::mutex> exchangeLock(exchange->mutex);
                exchange->status = response ? response->GetResponseCode() : 0;
                exchange->done = true;
                exchange->finished.notify_all();
            });
        if (m_cancelRequested.load())
            return 0;
        m_state.store(Downloading);
        m_service.AddRequest(m_request, body);
    }
    // The wait ends with the callback, or at once when Cancel is called: a request that
    // Cancel takes from the service's queue never calls back.
    std::unique_lock<std::mutex> lock(exchange->mutex);
    while (!exchange->done && !m_cancelRequested.load())
        exchange->finished.wait_for(lock, std::chrono::milliseconds(100));
    return exchange->done && !m_cancelRequested.load() ? exchange->status : 0;
}

bool MolecularDownloader::DownloadPDB(const std::string& identifier)
{
    if (m_state.load() != Idle)
    {
        m_state.store(Idle);
        m_downloadPercentage->store(0);
    }
    m_cancelRequested.store(false);
    if (!IsValidIdentifier(identifier))
    {
        m_state.store(Failed);
        Print(LogLevel::Error,
              "Failed to download \"%s\": an identifier has letters, digits and underscores "
              "only",
              identifier.c_str());
        return false;
    }
    StagingFolder staging;
    if (!staging.Valid())
    {
        m_state.store(Failed);
        VE_LOG_ERROR("Failed to download %s: no folder for the download", identifier.c_str());
        return false;
    }
    std::string fileName = identifier + ".pdb";
    int status = Download(fileName, (staging / fileName).string());
    if (status == 404 && m_state.load() != Cancelled && !m_cancelRequested.load())
    {
        fileName = identifier + ".cif";
        status = Download(fileName, (staging / fileName).string());
    }
    if (status != 200)
    {
        m_state.store(Failed);
        Print(LogLevel::Error, "Failed to download %s Response: %d", identifier.c_str(), status);
        return false;
    }
    if (m_state.load() == Cancelled || m_cancelRequested.load())
    {
        m_state.store(Failed);
        return false;
    }
    const std::filesystem::path downloaded = staging / fileName;
    if (!Load(downloaded.string()))
    {
        m_state.store(Failed);
        return false;
    }
    // The fetched file for the user, beside their documents, never over one of theirs.
    const std::filesystem::path kept =
        Qe::FileSystem::GetAbsolutePath(fileName, Qe::Location::Documents);
    if (!CopyWithoutReplacing(downloaded, kept))
        Print(LogLevel::Info, "%s is kept as it was; the download is cached only",
              kept.string().c_str());
    return true;
}

bool MolecularDownloader::LoadPDB(const std::string& path)
{
    m_cancelRequested.store(false);
    return Load(path);
}

void MolecularDownloader::SetParser(std::unique_ptr<MoleculeParser> parser)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_parser = std::move(parser);
    if (m_parser && m_cancelRequested.load())
        m_parser->Cancel();
}

bool MolecularDownloader::Load(const std::string& path)
{
    m_state.store(Parsing);
    const std::filesystem::path file(path);
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    SetParser(nullptr);
    std::unique_ptr<MoleculeParser> parser;
    if (extension == ".pdb" || extension == ".ent" || extension == ".brk")
        parser = std::make_unique<PDBParser>();
    else if (extension == ".cif")
        parser = std::make_unique<MMCIFParser>();
    if (!parser || stem.empty())
    {
        m_state.store(Failed);
        Print(LogLevel::Error, "Cannot load \"%s\": not a .pdb, .ent, .brk or .cif file",
              path.c_str());
        return false;
    }
    MoleculeParser* reader = parser.get();
    SetParser(std::move(parser));
    // The reader stays the downloader's until the next load; Cancel reaches it meanwhile.
    PDBMolecule* molecule = reader->Parse(path);
    if (!molecule)
    {
        m_state.store(Failed);
        return false;
    }
    // Without the residue dictionary the structure lacks the bonds inside its residues; a
    // cached or embedded copy would keep it so after the dictionary is found.
    if (MoleculeParser::GetDictionarySize() == 0)
    {
        m_state.store(Failed);
        Print(LogLevel::Error,
              "\"%s\" is not cached: the residue dictionary was not found, so its residues "
              "would have no bonds",
              path.c_str());
        return false;
    }
    // A project drops a structure without atoms: nothing is cached for it.
    if (molecule->chains.empty())
    {
        m_state.store(Failed);
        Print(LogLevel::Error, "\"%s\" holds no atoms", path.c_str());
        return false;
    }
    const std::string name = UpperCase(stem) + ".bin";
    try
    {
        // Written beside and renamed into place: a reader of the cache never sees half.
        const std::filesystem::path cache =
            Qe::FileSystem::GetAbsolutePath(name, Qe::Location::ProgramData);
        std::filesystem::create_directories(cache.parent_path());
        const std::filesystem::path partial = cache.string() + ".partial";
        {
            Qe::FileHandle out(std::make_unique<Qe::CFile>(partial, Qe::IFile::FILE_WRITE),
                               partial);
            if (!out.Valid())
                throw std::runtime_error("Cannot write " + partial.string());
            MoleculeSerialisation::WriteMolecule(out, *molecule);
        }
        std::filesystem::rename(partial, cache);
    }
    catch (const std::exception& failure)
    {
        m_state.store(Failed);
        VE_LOG_ERROR("Caching %s failed: %s", name.c_str(), failure.what());
        throw;
    }
    m_state.store(Cached);
    return true;
}

void MolecularDownloader::Cancel()
{
    m_cancelRequested.store(true);
    // The state reads cancelled before the running step is stopped: the waiting thread wakes
    // only then and ends in its failure, never overwritten by a late store of this call.
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t state = m_state.exchange(Cancelled);
    if (state == Downloading)
        m_service.Cancel(m_request);
    else if (state == Parsing && m_parser)
        m_parser->Cancel();
}
