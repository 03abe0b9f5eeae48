#pragma once
#include <cstdint>

// One decoded DICOM plane and the shape of the file it came from; the reader names
// it DICOMReader::Description. It lives below the reader so that the JPEG 2000
// decoder, which returns it, needs nothing of the reader.
struct DICOMPlaneDescription
{
    int32_t m_dataType = 0; // ProjectIO::DataType: UINT8 or UINT16
    int32_t m_channels = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_depth = 0; // frames of the file
    uint32_t m_bitDepth = 0;
    uint16_t m_colorchannels = 0;
    // One frame's samples, rows tightly packed, allocated with new[]; the holder
    // of the description frees it.
    uint8_t* m_pData = nullptr;
    // In stored sample units.
    uint16_t m_windowWidth = 0;
    uint16_t m_windowCenter = 0;
};
