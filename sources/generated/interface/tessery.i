// sources/tessery: the data-sharing upload (TesseryRelay, from Core::GetTesseryRelay)
// and the publishing catalogues (PresentationsDataSupplier and ViewDataSupplier, from
// Core::GetPresentationsDataSupplier and Core::GetViewDataSupplier, over their shared
// CatalogueSupplier) with their records.
// Every operation blocks its caller until the service's answer has been handled.

%{
#include "tessery/CatalogueSupplier.h"
#include "tessery/PresentationsDataSupplier.h"
#include "tessery/TesseryRelay.h"
#include "tessery/ViewDataSupplier.h"
%}

%include "tessery/CatalogueSupplier.h"
%include "tessery/PresentationsDataSupplier.h"
%include "tessery/ViewDataSupplier.h"
%include "tessery/TesseryRelay.h"
