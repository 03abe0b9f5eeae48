// sources/foundation/voxels/readers/combined: the two open projects as one volume.

%{
#include "foundation/voxels/readers/combined/CombinedVolumeReader.h"
%}

// Hosts combine the projects the application holds.
%ignore CombinedVolumeReader::Input;
%ignore CombinedVolumeReader::CombinedVolumeReader(const Input&, const Input&);

%include "foundation/voxels/readers/combined/CombinedVolumeReader.h"
