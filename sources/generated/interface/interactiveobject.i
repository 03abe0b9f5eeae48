// sources/interactiveobject: the grabbable boxes and spheres and their registry.

%{
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"
%}

%shared_ptr(InteractiveObject)
%shared_ptr(InteractiveBox)
%shared_ptr(InteractiveSphere)
%shared_ptr(InteractiveFixedSphere)

// The callbacks are C++ function objects.
%ignore InteractiveObject::SetOnGrab;
%ignore InteractiveObject::SetOnHoverBegin;
%ignore InteractiveObject::SetOnHoverEnd;
%ignore InteractiveObject::SetOnRelease;
%ignore InteractiveObject::SetOnDeselect;
%ignore InteractiveObject::onGrab;
%ignore InteractiveObject::onRelease;
%ignore InteractiveObject::onDeselect;
%ignore InteractiveObject::onHoverBegin;
%ignore InteractiveObject::onHoverEnd;
%include "interactiveobject/InteractiveObject.h"

%template(InteractiveObjectVector) std::vector<std::shared_ptr<InteractiveObject>>;
%include "interactiveobject/ObjectScene.h"
