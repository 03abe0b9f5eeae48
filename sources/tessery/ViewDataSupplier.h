#pragma once
#include "common/VeApi.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

class UserAuthenticator;

namespace Tessery
{
class CatalogueClient;
}

// One published project as the catalogue holds it.
struct VE_API ViewProject
{
    int id = 0;
    std::string projectName;
    std::string dataURL;
    std::string thumbnailURL;
    // Held for the host; the catalogue neither reads nor writes it.
    std::string thumbnailData;
    // The catalogue's description of the project.
    std::string citation;
    float dataSizeMB = 0.0f;
    bool published = false;
};

// The catalogue of published projects: submits an entry for review, reads,
// publishes, withdraws and deletes entries, downloads a project's data and
// fetches its thumbnail. The catalogue is the "projectCatalogue" entry of the
// settings' service table (https; plain http only to a loopback host). Changing an
// entry (publish, withdraw, delete) carries the signed-in user's token and is refused
// here without one. Every operation blocks its caller until its answer has been
// handled, for at most the HTTP service's wait limit while the transfer is not moving.
class VE_API ViewDataSupplier
{
public:
    explicit ViewDataSupplier(UserAuthenticator* authenticator = nullptr);
    ~ViewDataSupplier();
    ViewDataSupplier(const ViewDataSupplier&) = delete;
    ViewDataSupplier& operator=(const ViewDataSupplier&) = delete;

    // The log-in whose token changes to entries carry (not owned).
    void SetUserAuthenticator(UserAuthenticator* authenticator);

    // True when the catalogue accepted the entry. The hyperlink must answer a HEAD
    // with success and a body length; otherwise the user is told no data was found.
    bool CreateEntry(const std::string& hyperlink, const std::string& title,
                     const std::string& author, const std::string& description,
                     const std::string& contact, const std::string& thumbnailUrl);
    bool DeleteEntry(int id);
    bool SetPublished(int id, bool published);
    // The entry, or a value-initialised record (number 0) when the catalogue has no
    // active entry of that number or its answer cannot be read.
    ViewProject GetViewProject(int id);
    // True when the whole body arrived and is now the file at target; the body streams
    // into a file beside target, so a failed download leaves target as it was.
    bool DownloadProject(const std::string& url, const std::filesystem::path& target);
    // 0 to 100 while a download runs, 0 otherwise.
    int GetDownloadPercentage() const { return m_downloadPercentage.load(); }
    // The image's bytes in base64; empty on failure.
    std::string GetThumbnail(const std::string& url);

private:
    std::atomic<int> m_downloadPercentage{0};
    std::unique_ptr<Tessery::CatalogueClient> m_client;
};
