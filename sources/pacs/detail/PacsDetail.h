#pragma once
// What the archive client shares between its query, its retrieval and the receiving
// side of a C-MOVE. DCMTK's headers stay in the module's .cpp files and here.
#include "common/Result.h"
#include "pacs/DicomRecords.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

class DcmItem;

namespace Pacs
{
// The uncompressed transfer syntaxes, in the order every request proposes them
// (DCMTK takes the list as non-const pointers).
extern const char* kUncompressedSyntaxes[3];

// The settings every exchange reads once, at its start.
struct Settings
{
    std::string ownAE;        // "aeTitle"
    int timeoutSeconds = 30;  // "dicomTimeout": each wait for the archive
    uint16_t movePort = 1117; // "dicomMovePort": where a C-MOVE's objects arrive
};
Settings ReadSettings();

// The archive list's text ("dicomServerJsonStr") and back. A list that does not
// parse, or whose root is neither an array nor null, is a reason; elements that are
// not objects and members that are neither strings nor numbers are left out with a
// warning each.
Ve::Result<DicomServerList> ParseServerList(const std::string& text);
std::string WriteServerList(const DicomServerList& servers);

// A port typed by the user, refused outside 1-65535 before any network use.
Ve::Result<uint16_t> CheckedPort(const std::string& text);

// One C-FIND answer's identifier as a row; missing attributes are empty.
DicomEntry RowFromIdentifier(DcmItem& identifier);
// Whether a study's modalities ("CT\PT") meet the query's modality key (values
// joined with backslashes, '*' and '?' as wildcards; empty matches everything).
bool ModalityMatches(const std::string& wanted, const std::string& modalities);

// A UID as it may become part of a file name: digits and dots, 1-64 characters.
bool IsPlainUID(const std::string& uid);
// "<modality>.<SOP Instance UID>": DCMTK's abbreviation of the SOP class, "UN"
// where it has none.
Ve::Result<std::string> StoredObjectName(const std::string& sopClassUID,
                                         const std::string& sopInstanceUID);

// The IPv4 addresses (dotted text) a host name stands for; a sub-association of a
// C-MOVE is taken only from one of them.
std::set<std::string> AddressesOf(const std::string& host);

struct RetrieveRequest
{
    std::string host;
    uint16_t port = 0;
    std::string archiveAE;
    bool useTLS = false;
    std::string caFile;
    std::string patientID;
    std::string studyUID;
};
// Fetches the study into `folder` (which exists and is empty): C-GET first, C-MOVE
// to this engine where the archive accepts no C-GET.
DicomLoadResult Retrieve(const RetrieveRequest& request, const Settings& settings,
                         const std::filesystem::path& folder);
} // namespace Pacs
