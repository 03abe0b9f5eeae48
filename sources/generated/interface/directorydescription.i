// sources/foundation/voxels/directorydescription: what a reference file means
// (format, reader, the files of its series in reading order).

%{
#include "foundation/voxels/directorydescription/DirectoryDescription.h"
%}

%ignore DirectoryDescription::FileKeyCombo::keyPosOrder;
%include "foundation/voxels/directorydescription/DirectoryDescription.h"
