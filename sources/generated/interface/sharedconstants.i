// sources/sharedconstants: the annotation colour index, its names and colours, and the
// label palette's colour functions. Hosts use the lookups; the tables stay inside.

%{
#include "sharedconstants/AnnotationPalette.h"
#include "sharedconstants/LabelPalette.h"
%}

%ignore AnnotationColorIds;
%ignore AnnotationPointColors;
%ignore OnionColorNames;
%ignore OnionColorValues;
%include "sharedconstants/AnnotationPalette.h"

%ignore LabelPaletteRed;
%ignore LabelPaletteGreen;
%ignore LabelPaletteBlue;
%include "sharedconstants/LabelPalette.h"
