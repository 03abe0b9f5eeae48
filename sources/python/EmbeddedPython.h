#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"

#include <filesystem>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// Python's own handle types, declared as the interpreter declares them, so that
// no public header needs the interpreter's headers.
struct _ts;
typedef struct _ts PyThreadState;

// The embedded Python 3 interpreter that the automatic-annotation features run
// their scripts in. Its standard output and error go to the engine's log at the
// Python level ("P: ") through the built-in module `logger`.
//
// InitThreads starts it once per process and releases its global lock; from then
// on every thread that runs Python code takes the lock first (PyGILState_Ensure).
// The interpreter is never shut down.
namespace Dorvask
{
// Starts the interpreter (with `logger` as sys.stdout and sys.stderr and the
// installation's Python folder first on sys.path) and returns its main thread
// state, the lock released. Null when the interpreter could not start (the reason
// is logged) or when it runs already, as inside a Python process that imported
// the extension module; nothing is changed then.
VE_API PyThreadState* InitThreads();

// Appends the installation's Python folder to sys.path.
VE_API void InitSkimage();

// Script services of the automatic annotation, not offered on this platform: the
// empty string and the empty string (nothing is run).
VE_API std::string GetPackageVersionString(std::string packageName);
VE_API std::string RunPythonScript(const std::string& script,
                                   const std::vector<std::string>& arguments);
// Supervoxels of `image` where `mask` is not 0, by scikit-image's SLIC in the embedded
// interpreter: an R16 raster of the image's size, labels from 1 inside the mask, 0 outside.
// `spacing` is the voxel size (x, y, z). The default raster, with the reason logged, without
// the interpreter or scikit-image, for unusable arguments or more labels than 65535. Any
// thread once the interpreter runs (it takes the interpreter's lock).
VE_API Raster SLIC(const Raster& image, const Raster& mask, const glm::vec3& spacing,
                   float compactness, int segmentCount);

// The folder "python" of the installation folder, absolute.
VE_API std::filesystem::path GetPythonHome();

// Everything written to `logger` since the process started.
VE_API std::string GetLoggerCapture();
} // namespace Dorvask
