#pragma once
#include "common/Result.h"
#include "common/VeApi.h"

#include <string>

// Capability and error checks of the GL context current on this thread.

// Whether the driver lists the extension (exact, case-sensitive). The first call reads
// and logs the driver's list once for the whole process; later calls only look it up.
bool CheckExtension(const std::string& name);

// "GL_ARB_geometry_shader4" is listed.
bool HasGeometryShaders();
// Both "GL_ARB_gl_spirv" and "GL_ARB_spirv_extensions" are listed.
bool HasSPIRV();
// "GL_EXT_gpu_shader4" is listed.
bool HasShader4();

// Whether buffers of the current context can take immutable storage (OpenGL 4.4, or
// "GL_ARB_buffer_storage" listed) and be mapped for writing: the entry points are loaded too.
// False without a context.
VE_API bool HasBufferStorage();

// Drains the GL error queue; with print set, logs each error by its name at the GL
// level. Returns whether any error was pending.
bool CheckGLErrors(bool print);

// The name logged for a GL error code ("Unknown error" for codes GL does not define).
const char* GLErrorName(unsigned code);

// Whether the current context offers at least OpenGL major.minor (the engine needs 4.5
// in the compatibility profile). A context below it is logged as an error naming both
// versions and the renderer, and the reason is returned.
VE_API Ve::Status RequireGLVersion(int major, int minor);

// Whether the current context's renderer rasterises on the CPU (Mesa's among others): there
// a compute pass costs far more than the same loop on the worker threads. False without a
// context.
VE_API bool IsSoftwareRenderer();

// For the context just made current, at start-up: on a software renderer the heap keeps what
// it gets back (Platform::RetainFreedHeap), as the rasteriser allocates and frees its bins by
// the hundreds of megabytes each frame and would otherwise fault every page of them in again.
// Returns whether the heap was set so; other renderers leave it as it is.
VE_API bool RetainHeapForSoftwareRenderer();
