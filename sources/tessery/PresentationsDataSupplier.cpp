#include "tessery/PresentationsDataSupplier.h"

#include "tessery/detail/CatalogueClient.h"

namespace
{
const Tessery::CatalogueWords kPresentationWords = {
    "presentationCatalogue", "presentation/", "publishPresentation", "unpublishPresentation",
    "Your presentation has been submitted for review."};
} // namespace

PresentationsDataSupplier::PresentationsDataSupplier(UserAuthenticator* authenticator)
    : m_client(std::make_unique<Tessery::CatalogueClient>(kPresentationWords, authenticator))
{
}

PresentationsDataSupplier::~PresentationsDataSupplier() = default;

void PresentationsDataSupplier::SetUserAuthenticator(UserAuthenticator* authenticator)
{
    m_client->SetUserAuthenticator(authenticator);
}

bool PresentationsDataSupplier::CreateEntry(const std::string& hyperlink, const std::string& title,
                                            const std::string& author,
                                            const std::string& description,
                                            const std::string& contact,
                                            const std::string& thumbnailUrl)
{
    return m_client->CreateEntry(hyperlink, title, author, description, contact, thumbnailUrl);
}

bool PresentationsDataSupplier::DeleteEntry(int id)
{
    return m_client->DeleteEntry(id);
}

bool PresentationsDataSupplier::SetPublished(int id, bool published)
{
    return m_client->SetPublished(id, published);
}

PresentationEntry PresentationsDataSupplier::GetPresentation(int id)
{
    PresentationEntry record;
    const Ve::Result<Json::Value> read = m_client->GetEntry(id);
    if (!read)
        return record;
    const Json::Value& entry = read.Value();
    record.id = entry.get("id", 0).asInt();
    record.title = entry.get("title", "").asString();
    record.author = entry.get("author", "").asString();
    record.description = entry.get("description", "").asString();
    record.creationDateString = entry.get("date_submitted", "").asString();
    record.dataURL = entry.get("hyperlink", "").asString();
    record.thumbnailURL = entry.get("thumbnailUrl", "").asString();
    record.dataSizeMB = Tessery::ParseDataSize(entry.get("dataSize", "").asString());
    record.published = true;
    return record;
}

bool PresentationsDataSupplier::DownloadPresentation(const std::string& url,
                                                     const std::filesystem::path& target)
{
    return m_client->Download(url, target, m_downloadPercentage);
}

std::string PresentationsDataSupplier::GetThumbnail(const std::string& url)
{
    return m_client->GetThumbnail(url);
}
