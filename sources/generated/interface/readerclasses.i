// The reader classes themselves, for hosts that construct one and call it directly
// (the BossDB reader: open an experiment, browse collections, channels and bit
// depths). The host owns what it constructs; the factories' providers remain the
// way to hand a reader to conversion and projects.

%{
#include "foundation/voxels/readers/bmp/BMPReader.h"
#include "foundation/voxels/readers/bossdb/BossDBSettings.h"
#include "foundation/voxels/readers/bossdb/BossDBReader.h"
#include "foundation/voxels/readers/czi/CZIReader.h"
#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "foundation/voxels/readers/hdf5/HDF5Reader.h"
#include "foundation/voxels/readers/jpeg/JPEGReader.h"
#include "foundation/voxels/readers/lif/LIFReader.h"
#include "foundation/voxels/readers/nd2/Nd2Reader.h"
#include "foundation/voxels/readers/olympus/OlympusReader.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "foundation/voxels/readers/projectextractor/ProjectExtractorReader.h"
#include "foundation/voxels/readers/slidebook/IIIReader.h"
#include "foundation/voxels/readers/tiff/TIFFReader.h"
#include "foundation/voxels/readers/zarr/ZarrReader.h"
%}

%ignore BossDBReader::operator=;
// Every pure operation of the interface is overridden; SWIG loses track through the
// using-declarations.
%feature("notabstract") BossDBReader;
%ignore OlympusReader::operator=;
%ignore IIIReader::operator=;
%ignore JPEGReader::operator=;
// Internals of the HDF5 reader that the conversion uses.
%ignore HDF5Reader::ReadBox;
%ignore HDF5Reader::GetCounts;

%include "foundation/voxels/readers/bmp/BMPReader.h"
// Where BossDB readers reach the service; the time limits stay the build's.
%ignore BossDBSettings::requestTimeLimit;
%ignore BossDBSettings::retryPause;
%include "foundation/voxels/readers/bossdb/BossDBSettings.h"
%include "foundation/voxels/readers/bossdb/BossDBReader.h"
%include "foundation/voxels/readers/czi/CZIReader.h"
%include "foundation/voxels/readers/dicom/DICOMReader.h"
%include "foundation/voxels/readers/hdf5/HDF5Reader.h"
%include "foundation/voxels/readers/jpeg/JPEGReader.h"
%include "foundation/voxels/readers/lif/LIFReader.h"
%include "foundation/voxels/readers/nd2/Nd2Reader.h"
%include "foundation/voxels/readers/olympus/OlympusReader.h"
%include "foundation/voxels/readers/png/PNGReader.h"
%include "foundation/voxels/readers/projectextractor/ProjectExtractorReader.h"
%include "foundation/voxels/readers/slidebook/IIIReader.h"
%include "foundation/voxels/readers/tiff/TIFFReader.h"
%include "foundation/voxels/readers/zarr/ZarrReader.h"
