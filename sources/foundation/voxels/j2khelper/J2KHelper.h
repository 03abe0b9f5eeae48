#pragma once
#include "foundation/voxels/readers/dicom/records/DICOMFileInfo.h"
#include "foundation/voxels/readers/dicom/records/DICOMPlaneDescription.h"

#include <cstddef>
#include <cstdint>

// Decodes a raw JPEG 2000 codestream (whatever follows its end is ignored) into a
// plane description (DICOMReader::Description) whose m_pData is a new[] array the
// caller frees. Samples come out interleaved per pixel, at most four components:
// precision 9 to 16 bits as 16-bit samples (12-bit ones stretched to the 16-bit
// range), up to 8 bits as 8-bit samples. Signed components are shifted so that their minimum is 0.
// m_depth is not set.
//
// The record's window is converted to stored units, shifted and stretched with
// the samples, and written back. Failures throw std::logic_error with OpenJPEG's
// error message or a message of the decoding step that failed.
DICOMPlaneDescription DecodeJ2K(const uint8_t* data, size_t count, DICOMFileInfo& info);
