// sources/classroomsync: the classroom file sync (ClassroomFileSync, from
// Core::GetClassroomFileSync). SyncEducationFiles returns at once; the host polls the
// percentage, the itemized progress (a pair of the file's number and the count), the name
// and, once at 100, the error.

%{
#include "classroomsync/ClassroomFileSync.h"
%}

// Made by the engine over its libraries.
%ignore ClassroomFileSync::ClassroomFileSync;
%include "classroomsync/ClassroomFileSync.h"
