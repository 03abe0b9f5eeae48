#include "tessery/ViewDataSupplier.h"

#include "tessery/detail/CatalogueClient.h"

namespace
{
const Tessery::CatalogueWords kProjectWords = {"projectCatalogue", "project/", "publishProject",
                                               "unpublishProject",
                                               "Your project has been submitted for review."};
} // namespace

ViewDataSupplier::ViewDataSupplier(UserAuthenticator* authenticator)
    : m_client(std::make_unique<Tessery::CatalogueClient>(kProjectWords, authenticator))
{
}

ViewDataSupplier::~ViewDataSupplier() = default;

void ViewDataSupplier::SetUserAuthenticator(UserAuthenticator* authenticator)
{
    m_client->SetUserAuthenticator(authenticator);
}

bool ViewDataSupplier::CreateEntry(const std::string& hyperlink, const std::string& title,
                                   const std::string& author, const std::string& description,
                                   const std::string& contact, const std::string& thumbnailUrl)
{
    return m_client->CreateEntry(hyperlink, title, author, description, contact, thumbnailUrl);
}

bool ViewDataSupplier::DeleteEntry(int id)
{
    return m_client->DeleteEntry(id);
}

bool ViewDataSupplier::SetPublished(int id, bool published)
{
    return m_client->SetPublished(id, published);
}

ViewProject ViewDataSupplier::GetViewProject(int id)
{
    ViewProject record;
    const Ve::Result<Json::Value> read = m_client->GetEntry(id);
    if (!read)
        return record;
    const Json::Value& entry = read.Value();
    record.id = entry.get("id", 0).asInt();
    record.projectName = entry.get("title", "").asString();
    record.citation = entry.get("description", "").asString();
    record.dataURL = entry.get("hyperlink", "").asString();
    record.thumbnailURL = entry.get("thumbnailUrl", "").asString();
    record.dataSizeMB = Tessery::ParseDataSize(entry.get("dataSize", "").asString());
    record.published = true;
    return record;
}

bool ViewDataSupplier::DownloadProject(const std::string& url, const std::filesystem::path& target)
{
    return m_client->Download(url, target, m_downloadPercentage);
}

std::string ViewDataSupplier::GetThumbnail(const std::string& url)
{
    return m_client->GetThumbnail(url);
}
