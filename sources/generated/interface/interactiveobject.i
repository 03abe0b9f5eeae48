// sources/interactiveobject: the grabbable boxes and spheres and their registry.

%{
#include "interactiveobject/InteractiveCuboidDualTransformation.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/InteractivePointDualTransformation.h"
#include "interactiveobject/ObjectScene.h"
%}

%shared_ptr(InteractiveObject)
%shared_ptr(InteractiveBox)
%shared_ptr(InteractiveSphere)
%shared_ptr(InteractiveFixedSphere)
%shared_ptr(InteractivePointDualTransformation)
%shared_ptr(InteractiveCuboidDualTransformation)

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
// The handles with a second transform in their owner's space; their move callbacks are
// the owner's.
%ignore InteractivePointDualTransformation::SetTransformCallback;
%ignore InteractivePointDualTransformation::m_transformCallback;
%ignore InteractiveCuboidDualTransformation::SetTransformCallback;
%ignore InteractiveCuboidDualTransformation::m_transformCallback;
%include "interactiveobject/InteractivePointDualTransformation.h"
%include "interactiveobject/InteractiveCuboidDualTransformation.h"

%template(InteractiveObjectVector) std::vector<std::shared_ptr<InteractiveObject>>;
%include "interactiveobject/ObjectScene.h"
