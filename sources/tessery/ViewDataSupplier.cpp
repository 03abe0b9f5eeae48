#include "tessery/ViewDataSupplier.h"

#include "tessery/detail/CatalogueClient.h"

namespace
{
const Tessery::CatalogueWords kProjectWords = {"projectCatalogue", "project/", "publishProject",
                                               "unpublishProject",
                                               "Your project has been submitted for review."};
} // namespace

ViewDataSupplier::ViewDataSupplier(UserAuthenticator* authenticator)
    : CatalogueSupplier(kProjectWords, authenticator)
{
}

ViewProject ViewDataSupplier::GetViewProject(int id)
{
    return Tessery::ReadPublishedEntry<ViewProject>(
        Client().GetEntry(id),
        [](ViewProject& record, const Json::Value& entry)
        {
            record.projectName = entry.get("title", "").asString();
            record.citation = entry.get("description", "").asString();
        });
}
