// sources/aboutjsonparser: the libraries, licences and web sites of the host's
// about box.

%{
#include "aboutjsonparser/AboutJSONParser.h"
%}

%include "aboutjsonparser/AboutJSONParser.h"
%template(AboutLicenseEntryVector) std::vector<AboutJSONParser::AboutLicenseEntry>;
