#include "tessery/CatalogueSupplier.h"

#include "tessery/detail/CatalogueClient.h"

CatalogueSupplier::CatalogueSupplier(const Tessery::CatalogueWords& words,
                                     UserAuthenticator* authenticator)
    : m_client(std::make_unique<Tessery::CatalogueClient>(words, authenticator))
{
}

CatalogueSupplier::~CatalogueSupplier() = default;

void CatalogueSupplier::SetUserAuthenticator(UserAuthenticator* authenticator)
{
    m_client->SetUserAuthenticator(authenticator);
}

bool CatalogueSupplier::CreateEntry(const std::string& hyperlink, const std::string& title,
                                    const std::string& author, const std::string& description,
                                    const std::string& contact, const std::string& thumbnailUrl)
{
    return m_client->CreateEntry(hyperlink, title, author, description, contact, thumbnailUrl);
}

bool CatalogueSupplier::DeleteEntry(int id)
{
    return m_client->DeleteEntry(id);
}

bool CatalogueSupplier::SetPublished(int id, bool published)
{
    return m_client->SetPublished(id, published);
}

bool CatalogueSupplier::Download(const std::string& url, const std::filesystem::path& target)
{
    return m_client->Download(url, target, m_downloadPercentage);
}

std::string CatalogueSupplier::GetThumbnail(const std::string& url)
{
    return m_client->GetThumbnail(url);
}
