// sources/qeframework/qetexture: shared GL textures and the cache of the PVR textures
// the program ships.

%{
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qetexture/TextureManager.h"
%}

%shared_ptr(Qe::Texture)
%include "qeframework/qetexture/Texture.h"
%include "qeframework/qetexture/TextureManager.h"
