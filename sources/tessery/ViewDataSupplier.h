#pragma once
#include "common/VeApi.h"
#include "tessery/CatalogueSupplier.h"

#include <filesystem>
#include <string>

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

// The catalogue of published projects: the "projectCatalogue" entry of the settings'
// service table (https; plain http only to a loopback host).
class VE_API ViewDataSupplier : public CatalogueSupplier
{
public:
    explicit ViewDataSupplier(UserAuthenticator* authenticator = nullptr);

    // The entry, or a value-initialised record (number 0) when the catalogue has no
    // active entry of that number or its answer cannot be read.
    ViewProject GetViewProject(int id);
    // True when the whole body arrived and is now the file at target; the body streams
    // into a file beside target, so a failed download leaves target as it was.
    bool DownloadProject(const std::string& url, const std::filesystem::path& target)
    {
        return Download(url, target);
    }
};
