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
    PresentationEntry record;
    const Ve::Result<Json::Value> read = Client().GetEntry(id);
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
