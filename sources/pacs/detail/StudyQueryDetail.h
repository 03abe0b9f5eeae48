#pragma once
// The study query's exchange, apart from the class that hosts call.
#include "common/Result.h"
#include "pacs/DicomRecords.h"
#include "pacs/detail/PacsDetail.h"

#include <memory>

class DcmDataset;

namespace Pacs
{
using DcmDatasetPtr = std::unique_ptr<DcmDataset>;

// The identifier of a study-level C-FIND: the level, the entry's keys and the
// attributes asked back.
DcmDatasetPtr StudyIdentifier(const DicomEntry& keys);
// One association: echo, the study query, and the series queries that fill in the
// modalities where a modality key must be applied and the archive sent none.
Ve::Result<DicomEntryList> QueryStudies(const DicomServerInfo& server, uint16_t port,
                                        const DicomEntry& keys, const Settings& settings);
} // namespace Pacs
