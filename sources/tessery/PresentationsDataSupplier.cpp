#include "tessery/PresentationsDataSupplier.h"

#include "tessery/detail/CatalogueClient.h"

namespace
{
const Tessery::CatalogueWords kPresentationWords = {
    "presentationCatalogue", "presentation/", "publishPresentation", "unpublishPresentation",
    "Your presentation has been submitted for review."};
} // namespace

PresentationsDataSupplier::PresentationsDataSupplier(UserAuthenticator* authenticator)
    : CatalogueSupplier(kPresentationWords, authenticator)
{
}

PresentationEntry PresentationsDataSupplier::GetPresentation(int id)
{
    return Tessery::ReadPublishedEntry<PresentationEntry>(
        Client().GetEntry(id),
        [](PresentationEntry& record, const Json::Value& entry)
        {
            record.title = entry.get("title", "").asString();
            record.author = entry.get("author", "").asString();
            record.description = entry.get("description", "").asString();
            record.creationDateString = entry.get("date_submitted", "").asString();
        });
}
