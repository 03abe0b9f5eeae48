// sources/cloudxr: this machine on the classroom dashboard and the cloud-streaming
// concierge (CloudXRConcierge, from Core::GetCloudXRConcierge): joining a class, the
// status reports and the dashboard's commands. JoinClass blocks its caller until the
// dashboard has answered; every other request returns at once.

%{
#include "cloudxr/CloudXRConcierge.h"
%}

// Made by the engine over its own command services.
%ignore CloudXRConcierge::CloudXRConcierge;
%include "cloudxr/CloudXRConcierge.h"
