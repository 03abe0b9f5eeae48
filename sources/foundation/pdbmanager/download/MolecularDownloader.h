#pragma once
#include "common/VeApi.h"
#include "foundation/pdbmanager/parsers/MoleculeParser.h"
#include "online/http/UrlRequest.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace WebUtils
{
class Service;
}

// Fetches a structure by its Protein Data Bank identifier (the PDB text file, or the
// mmCIF file when there is no PDB file), or takes a structure file on disk, parses it with
// the reader its extension selects and writes the molecule to the binary cache
// "<NAME>.bin" of the ProgramData root, from which projects pick it up by name.
//
// DownloadPDB and LoadPDB block the calling thread; meanwhile GetState and the
// percentages may be polled and Cancel called from other threads. A download is received
// into a private folder and nothing of the user's is written over or deleted: the fetched
// file is also left in the Documents root, unless a file of that name is there already.
// Identifiers are letters, digits and underscores only. Failures are logged as errors.
class VE_API MolecularDownloader
{
public:
    enum State
    {
        Idle = 0,
        Downloading = 1,
        Parsing = 2,
        Cached = 3,
        Failed = 4,
        Cancelled = 5,
    };

    // Uses the process-wide HTTP service.
    MolecularDownloader();
    // Uses the given service, which must outlive the downloader.
    explicit MolecularDownloader(WebUtils::Service& service);
    ~MolecularDownloader();
    MolecularDownloader(const MolecularDownloader&) = delete;
    MolecularDownloader& operator=(const MolecularDownloader&) = delete;

    // True when the structure was downloaded, parsed and cached.
    bool DownloadPDB(const std::string& identifier);
    // Parses a local ".pdb", ".ent", ".brk" or ".cif" file (the extension in lower case)
    // and caches it under its upper-cased stem; true on success. A file without atoms
    // fails.
    bool LoadPDB(const std::string& path);
    // Stops the running step (the transfer, or the parse) and sets the state to 5.
    void Cancel();

    int32_t GetState() const { return m_state.load(); }
    // The transfer's progress in percent.
    int32_t GetDownloadPercentage() const { return m_downloadPercentage->load(); }
    // The last reader's progress, 0 before any load.
    int32_t GetParsingPercentage() const;

    // Fetches one file of the service into `target`; the HTTP status, or 0 when no
    // response came (cancelled, or the service gave up).
    int Download(const std::string& fileName, const std::string& target);

    // The service's base URL, a process-wide setting: the public Protein Data Bank's
    // download service unless changed.
    static void SetBaseUrl(const std::string& url);
    static std::string GetBaseUrl();
    // Letters, digits and underscores, 1 to 32 of them.
    static bool IsValidIdentifier(const std::string& identifier);

private:
    bool Load(const std::string& path);
    void SetParser(std::unique_ptr<MoleculeParser> parser);

    WebUtils::Service& m_service;
    mutable std::mutex m_mutex;
    WebUtils::UrlRequest m_request;
    std::unique_ptr<MoleculeParser> m_parser;
    std::atomic<int32_t> m_state{Idle};
    // Shared with the progress callback of a request, which may run after the downloader
    // is gone.
    std::shared_ptr<std::atomic<int32_t>> m_downloadPercentage =
        std::make_shared<std::atomic<int32_t>>(0);
    std::atomic<bool> m_cancelRequested{false};
};
