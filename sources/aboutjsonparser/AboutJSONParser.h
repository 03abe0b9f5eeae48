#pragma once
#include "common/VeApi.h"
#include <string>
#include <vector>

// The libraries the engine uses, with their licences and web sites, as the host's
// about box shows them; read from the resource "licenses.json", whose root holds
// "version", "revisionDate" and the list "VeltrinLibs" of objects with "name",
// "license" and "website". A missing or malformed file is logged as a warning and
// leaves the list empty. Used on the window thread only.
class VE_API AboutJSONParser
{
public:
    struct AboutLicenseEntry
    {
        std::string name;
        std::string license;
        std::string website;
    };

    // The whole file as the host's binding sees it; the parser keeps none.
    struct LicenseJson
    {
        std::string version;
        std::string revisionDate;
        std::vector<AboutLicenseEntry> VeltrinLibs;
        bool isValid = false;
    };

    // (Re)reads "licenses.json" from the resources, starting from an empty list.
    void ParseAboutInfo();

    std::vector<AboutLicenseEntry> GetLicenseList() const { return m_licenses; }

    // The first entry whose name is exactly name; three empty strings when none.
    AboutLicenseEntry GetLicenseEntry(const std::string& name) const;

private:
    std::vector<AboutLicenseEntry> m_licenses;
};
