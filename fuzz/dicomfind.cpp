// One C-FIND answer of an archive as the PACS client reads it: the identifier's bytes,
// in the explicit little-endian syntax of the query's context, made into a study row.
#include "pacs/detail/PacsDetail.h"
#include "support/FuzzSupport.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcistrmb.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DcmInputBufferStream stream;
    stream.setBuffer(data, offile_off_t(size));
    stream.setEos();
    DcmDataset identifier;
    identifier.transferInit();
    const OFCondition read = identifier.read(stream, EXS_LittleEndianExplicit);
    identifier.transferEnd();
    if (read.good())
    {
        const DicomEntry row = Pacs::RowFromIdentifier(identifier);
        Pacs::ModalityMatches("CT\\M?", row.modality);
        Pacs::IsPlainUID(row.studyID);
    }
    return 0;
}
