#pragma once
#include "common/VeApi.h"
#include "pacs/DicomRecords.h"

#include <string>

// The engine's client of DICOM picture archives. The archive list lives in the
// setting "dicomServerJsonStr", the engine calls archives as the setting "aeTitle".
// Every call runs on the caller's thread and returns when its network exchange is
// over, bounded by the setting "dicomTimeout" (seconds) for each wait; none throws.
// Only one retrieval may run at a time in the process.
class VE_API DICOMQuery
{
public:
    // The stored archives, in stored order; entries that are not objects are left
    // out with a warning.
    static DicomServerList LoadServers();
    // Replaces the stored list.
    void SaveServers(DicomServerList servers);

    // The archive's studies that match the keys (patient name, patient ID, study date,
    // modality; empty keys match everything), in the archive's order. Empty, with the
    // reason logged, when the archive cannot be asked.
    DicomEntryList Query(DicomServerInfo server, const DicomEntry& keys);

    // Empties "TempDCM" in the LocalAppData root and fetches the study whose Study
    // Instance UID is `studyUID` into it, by C-GET, or by C-MOVE to this engine where
    // the archive offers only that. The host then opens the folder.
    DicomLoadResult Load(DicomServerInfo server, const std::string& patientID,
                         const std::string& studyUID);
};
