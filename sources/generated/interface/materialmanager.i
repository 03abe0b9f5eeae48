// sources/materialmanager and sources/primativemeshrenderer: the application's material
// factory (handed to model loaders) and the frame's instanced marker spheres.

%{
#include "materialmanager/MaterialFactory.h"
#include "primativemeshrenderer/PrimativeMeshRenderer.h"
%}

%ignore MaterialFactory::CreateMaterial;
%ignore MaterialFactory::ChooseTemplate;
%ignore MaterialFactory::GetTemplates;
%include "materialmanager/MaterialFactory.h"
%include "primativemeshrenderer/PrimativeMeshRenderer.h"
