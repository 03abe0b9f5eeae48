#pragma once
#include "foundation/voxels/readers/dicom/records/DICOMFileInfo.h"

#include <cstdint>

// How the stored samples of a DICOM image become the reader's unsigned 8- or
// 16-bit voxels. Every decoding road (uncompressed, DCMTK, JPEG 2000) maps with the
// data set's own Bits Allocated, Bits Stored and Pixel Representation, so that one
// stored value gives one voxel value in every plane and every encoding of a series:
//   - signed samples are taken as two's complement numbers of Bits Stored bits and
//     raised by 2^(Bits Stored - 1), so their whole range maps onto
//     0 .. 2^Bits Stored - 1 (the series' signed shift is minus that amount);
//   - 12-bit samples are then stretched onto 0 .. 65535 (v * 65535 / 4095);
//   - results beyond the voxel type saturate.
// A stored value s is thus recovered from a voxel v as s = v' + shift, v' being v
// (or v * 4095 / 65535 for 12 bits), and the modality value is s * slope + intercept.
struct DICOMSampleMapping
{
    // The voxel width: 8 or 16 bits.
    uint32_t bitsAllocated = 8;
    // 1 .. bitsAllocated (a value outside that range in the file counts as bitsAllocated).
    uint32_t bitsStored = 8;
    bool isSigned = false;

    // 0 for unsigned samples, -2^(bitsStored - 1) for signed ones: the value that
    // was subtracted from every sample.
    int32_t SignedShift() const;
    bool Stretches() const { return bitsStored == 12; }
    uint32_t MaxVoxel() const { return bitsAllocated == 16 ? 65535u : 255u; }

    // The value of a stored word: sign-extended from bitsStored bits when signed,
    // taken as it is otherwise.
    int32_t ValueOfWord(uint32_t word) const;
    // The voxel of a sample value.
    uint32_t Voxel(int32_t value) const;
    // A window (stored units after the rescale is undone) moved and stretched as the
    // samples are.
    void MapWindow(const DICOMFileInfo& info, float& centre, float& width) const;
};

// The mapping the data set's header describes; samples of more than 8 bits (up to
// 16) are 16-bit voxels.
DICOMSampleMapping DescribeSamples(const DICOMFileInfo& info);

// 65535 / 4095 as a float: stretches a 12-bit window with its samples.
constexpr float kDICOMTwelveBitFactor = 16.003662109375f;
