#pragma once
#include "common/VeApi.h"
#include "tessery/CatalogueSupplier.h"

#include <filesystem>
#include <string>

// One published presentation as the catalogue holds it.
struct VE_API PresentationEntry
{
    int id = 0;
    std::string title;
    std::string author;
    // The submission date exactly as the catalogue sends it.
    std::string creationDateString;
    std::string description;
    std::string dataURL;
    std::string thumbnailURL;
    bool published = false;
    float dataSizeMB = 0.0f;
};

// The catalogue of published presentations: the "presentationCatalogue" entry of the
// settings' service table (https; plain http only to a loopback host).
class VE_API PresentationsDataSupplier : public CatalogueSupplier
{
public:
    explicit PresentationsDataSupplier(UserAuthenticator* authenticator = nullptr);

    // The entry, or a value-initialised record (number 0) when the catalogue has no
    // active entry of that number or its answer cannot be read.
    PresentationEntry GetPresentation(int id);
    // True when the whole body arrived and is now the file at target; the body streams
    // into a file beside target, so a failed download leaves target as it was.
    bool DownloadPresentation(const std::string& url, const std::filesystem::path& target)
    {
        return Download(url, target);
    }
};
