#pragma once
#include "foundation/voxels/readers/dicom/records/DICOMFileInfo.h"
#include "foundation/voxels/readers/dicom/records/DICOMPlaneDescription.h"

#include <cstddef>
#include <cstdint>

// Decodes a raw JPEG 2000 codestream (whatever follows its end is ignored) into a
// plane description (DICOMReader::Description) whose m_pData is a new[] array the
// caller frees. Samples come out interleaved per pixel, at most four components,
// mapped as DICOMSampleMapping describes: by the record's Bits Allocated, Bits
// Stored and Pixel Representation where the record has Bits Stored (the data set's
// header wins over the codestream's precision and sign), by the codestream's own
// precision and sign otherwise (9 to 16 bits as 16-bit samples). m_depth is not set.
//
// The record's window is converted to stored units, moved and stretched with the
// samples, and written back. Failures throw std::logic_error with OpenJPEG's error
// message or a message of the decoding step that failed; OpenJPEG's messages are
// logged with the record's file name.
DICOMPlaneDescription DecodeJ2K(const uint8_t* data, size_t count, DICOMFileInfo& info);
