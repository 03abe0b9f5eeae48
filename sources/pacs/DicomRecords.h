#pragma once
#include "common/VeApi.h"

#include <string>
#include <vector>

// One PACS archive the user has configured. The port stays text, as the user typed
// it; it becomes a number only where it is used, and only within 1-65535.
struct VE_API DicomServerInfo
{
    std::string name;    // shown to the user, never sent
    std::string aeTitle; // the archive's AE title: the called title of every association
    std::string host;
    std::string port;
    // DICOM over TLS: the archive's certificate must chain to the PEM file caFile.
    bool useTLS = false;
    std::string caFile;
};

// One study: the keys of a query going out, a row of its answer coming back.
struct VE_API DicomEntry
{
    std::string name;             // Patient's Name
    std::string id;               // Patient ID
    std::string studyDate;        // Study Date, as the archive sends it (YYYYMMDD)
    std::string studyID;          // the Study Instance UID (not the archive's Study ID)
    std::string studyDescription; // Study Description
    std::string modality;         // Modalities in Study, values joined with backslashes
};

using DicomServerList = std::vector<DicomServerInfo>;
using DicomEntryList = std::vector<DicomEntry>;

// What a retrieval brought: the files written into "TempDCM".
struct VE_API DicomLoadResult
{
    bool succeeded = false;
    int objectCount = 0;
    std::string reason; // why it failed, or what was missed; empty on a full success
};
