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
struct CatalogueWords;
} // namespace Tessery

// What both publishing catalogues offer over their catalogue client: submitting an
// entry for review, publishing, withdrawing and deleting entries, the download's
// progress and the thumbnails. Changing an entry (publish, withdraw, delete) carries the
// signed-in user's token and is refused here without one. Every operation blocks its
// caller until its answer has been handled, for at most the HTTP service's wait limit
// while the transfer is not moving.
class VE_API CatalogueSupplier
{
public:
    CatalogueSupplier(const CatalogueSupplier&) = delete;
    CatalogueSupplier& operator=(const CatalogueSupplier&) = delete;

    // The log-in whose token changes to entries carry (not owned).
    void SetUserAuthenticator(UserAuthenticator* authenticator);

    // True when the catalogue accepted the entry. The hyperlink must answer a HEAD
    // with success and a body length; otherwise the user is told no data was found.
    bool CreateEntry(const std::string& hyperlink, const std::string& title,
                     const std::string& author, const std::string& description,
                     const std::string& contact, const std::string& thumbnailUrl);
    bool DeleteEntry(int id);
    bool SetPublished(int id, bool published);
    // 0 to 100 while a download runs, 0 otherwise.
    int GetDownloadPercentage() const { return m_downloadPercentage.load(); }
    // The image's bytes in base64; empty on failure.
    std::string GetThumbnail(const std::string& url);

protected:
    CatalogueSupplier(const Tessery::CatalogueWords& words, UserAuthenticator* authenticator);
    ~CatalogueSupplier();

    Tessery::CatalogueClient& Client() { return *m_client; }
    // True when the whole body arrived and is now the file at target; the body streams
    // into a file beside target, so a failed download leaves target as it was.
    bool Download(const std::string& url, const std::filesystem::path& target);

private:
    std::atomic<int> m_downloadPercentage{0};
    std::unique_ptr<Tessery::CatalogueClient> m_client;
};
