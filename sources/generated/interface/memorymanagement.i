// sources/foundation/memorymanagement: the claims on a memory budget that block
// reads and writes of a project carry. A default MemoryReservation holds nothing.

%{
#include "foundation/memorymanagement/MemoryReservation.h"
#include "foundation/memorymanagement/MemoryReserver.h"
%}

%ignore MemoryReservation::MemoryReservation(std::shared_ptr<MemoryReservationImpl>);
%include "foundation/memorymanagement/MemoryReservation.h"

// Budgets are made by projects (ProjectIO::Project::GetReserver), not by the host.
%ignore MemoryReserver::MemoryReserver;
%include "foundation/memorymanagement/MemoryReserver.h"
