// sources/pacs: the client of DICOM picture archives. Hosts keep the archive list,
// search an archive for studies and fetch one into "TempDCM", which they then open
// with OpenDICOMs and a ConversionDriver. Every call blocks until its exchange is over.

%{
#include "pacs/DICOMQuery.h"
%}

%include "pacs/DicomRecords.h"
%template(DicomServerList) std::vector<DicomServerInfo>;
%template(DicomEntryList) std::vector<DicomEntry>;
%include "pacs/DICOMQuery.h"
