// sources/foundation/voxels/reader: the reader interface, the provider handle
// that every factory returns, and the empty reader.

%{
#include "foundation/voxels/reader/DataProvider.h"
#include "foundation/voxels/reader/EmptyReader.h"
#include "foundation/voxels/reader/IReader.h"
#include "foundation/voxels/raster/DataType.h"
%}

%include "foundation/voxels/raster/DataType.h"

%template(VolumeInfoVector) std::vector<IReader::VolumeInfo>;

// Readers are shared; the host holds them only through providers.
%ignore IReader::operator=;
%ignore DataProvider::operator=;
%ignore DataProvider::DataProvider(DataProvider&&);
%ignore DataProvider::GetReader;
%ignore DataProvider::DataProvider(IReaderPtr);
#if defined(SWIGCSHARP)
// The provider's own voxel dimensions hide the interface's forms, as in C++.
%csmethodmodifiers DataProvider::GetVoxelDimensions() const "public new";
#endif
%include "foundation/voxels/reader/IReader.h"
%include "foundation/voxels/reader/DataProvider.h"

%include "foundation/voxels/reader/EmptyReader.h"
