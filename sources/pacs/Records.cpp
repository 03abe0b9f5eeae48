#include "pacs/detail/PacsDetail.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace Pacs
{
const char* kUncompressedSyntaxes[3] = {UID_LittleEndianExplicitTransferSyntax,
                                        UID_BigEndianExplicitTransferSyntax,
                                        UID_LittleEndianImplicitTransferSyntax};

namespace
{
std::string Attribute(DcmItem& identifier, const DcmTagKey& tag)
{
    OFString value;
    // Every value of a multi-valued attribute, joined with backslashes as DICOM does.
    if (identifier.findAndGetOFStringArray(tag, value, OFFalse).good())
        return std::string(value.c_str(), value.length());
    return {};
}

// DICOM's matching of one value against a key with '*' and '?'.
bool WildcardMatches(const char* pattern, const char* text)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text)
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = text;
        }
        else if (*pattern == '?' || *pattern == *text)
        {
            ++pattern;
            ++text;
        }
        else if (star)
        {
            pattern = star + 1;
            text = ++resume;
        }
        else
            return false;
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

std::vector<std::string> Values(const std::string& joined)
{
    std::vector<std::string> values;
    size_t start = 0;
    while (start <= joined.size())
    {
        const size_t end = std::min(joined.find('\\', start), joined.size());
        std::string value = joined.substr(start, end - start);
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        if (!value.empty())
            values.push_back(std::move(value));
        start = end + 1;
    }
    return values;
}
} // namespace

DicomEntry RowFromIdentifier(DcmItem& identifier)
{
    DicomEntry row;
    row.studyID = Attribute(identifier, DCM_StudyInstanceUID);
    row.name = Attribute(identifier, DCM_PatientName);
    row.id = Attribute(identifier, DCM_PatientID);
    row.studyDate = Attribute(identifier, DCM_StudyDate);
    row.studyDescription = Attribute(identifier, DCM_StudyDescription);
    row.modality = Attribute(identifier, DCM_ModalitiesInStudy);
    return row;
}

bool ModalityMatches(const std::string& wanted, const std::string& modalities)
{
    const std::vector<std::string> keys = Values(wanted);
    if (keys.empty())
        return true;
    for (const std::string& modality : Values(modalities))
        for (const std::string& key : keys)
            if (WildcardMatches(key.c_str(), modality.c_str()))
                return true;
    return false;
}

bool IsPlainUID(const std::string& uid)
{
    if (uid.empty() || uid.size() > 64)
        return false;
    for (char c : uid)
        if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    return true;
}

Ve::Result<std::string> StoredObjectName(const std::string& sopClassUID,
                                         const std::string& sopInstanceUID)
{
    if (!IsPlainUID(sopInstanceUID))
        return Ve::Result<std::string>::Error("the SOP Instance UID \"" +
                                              sopInstanceUID.substr(0, 80) + "\" is not a UID");
    std::string prefix = dcmSOPClassUIDToModality(sopClassUID.c_str(), "UN");
    // The table's abbreviations are letters; anything else would not be a plain name.
    for (char c : prefix)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            prefix = "UN";
    return prefix + "." + sopInstanceUID;
}

std::set<std::string> AddressesOf(const std::string& host)
{
    std::set<std::string> addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* a = found; a; a = a->ai_next)
    {
        char text[INET_ADDRSTRLEN] = {};
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
            addresses.insert(text);
    }
    freeaddrinfo(found);
    return addresses;
}
} // namespace Pacs
