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
    ViewProject record;
    const Ve::Result<Json::Value> read = Client().GetEntry(id);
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
