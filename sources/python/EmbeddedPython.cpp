#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/EmbeddedPython.h"

#include "python/NumpyRaster.h"

#include "logging/Print.h"
#include "platform/SharedLibrary.h"
#include "python/detail/LoggerModule.h"
#include "python/detail/RasterChannels.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <cmath>
#include <mutex>

namespace
{
// Inserts `folder` into sys.path at `index` (-1 appends). The lock is held.
void AddToSysPath(const std::filesystem::path& folder, Py_ssize_t index)
{
    PyObject* path = PySys_GetObject("path"); // borrowed
    PyObject* text = PyUnicode_DecodeFSDefault(folder.string().c_str());
    if (!path || !PyList_Check(path) || !text)
    {
        Py_XDECREF(text);
        PyErr_Clear();
        return;
    }
    const int result = index < 0 ? PyList_Append(path, text) : PyList_Insert(path, index, text);
    Py_DECREF(text);
    if (result < 0)
    {
        PyErr_Print();
    }
}

PyThreadState* Start()
{
    if (Py_IsInitialized())
    {
        Print(LogLevel::Info, "The Python interpreter runs already; it is used as it is.");
        return nullptr;
    }
    // A host that loaded the engine privately (C# does) would leave Python's
    // extension modules without the interpreter's symbols.
    Platform::MakeLibrarySymbolsGlobal(reinterpret_cast<const void*>(&Py_InitializeFromConfig));

    if (PyImport_AppendInittab("logger", &Dorvask::Detail::InitLoggerModule) < 0)
    {
        VE_LOG_ERROR("The Python module logger could not be registered.");
    }

    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // The host owns the process's signals.
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    PyStatus status = PyWideStringList_Append(&config.warnoptions, L"ignore");
    if (!PyStatus_Exception(status))
    {
        status = Py_InitializeFromConfig(&config);
    }
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status))
    {
        VE_LOG_ERROR("The Python interpreter could not start: %s%s%s",
                     status.func ? status.func : "", status.func ? ": " : "",
                     status.err_msg ? status.err_msg : "unknown reason");
        return nullptr;
    }

    PyObject* logger = PyImport_ImportModule("logger");
    if (logger)
    {
        Py_DECREF(logger);
    }
    if (PyErr_Occurred())
    {
        PyErr_Print();
    }

    // This platform's interpreter keeps its own standard library and packages; the
    // installation's folder goes first so that what it holds is preferred.
    const std::filesystem::path home = Dorvask::GetPythonHome();
    AddToSysPath(home / "lib", 0);
    AddToSysPath(home, 0);

    return PyEval_SaveThread();
}
} // namespace

namespace Dorvask
{
PyThreadState* InitThreads()
{
    static std::once_flag once;
    PyThreadState* state = nullptr;
    bool first = false;
    std::call_once(once,
                   [&]
                   {
                       first = true;
                       state = Start();
                   });
    if (!first)
    {
        VE_LOG_WARNING("The Python interpreter was started before.");
    }
    return state;
}

void InitSkimage()
{
    if (!Py_IsInitialized())
    {
        VE_LOG_ERROR("The Python interpreter is not running.");
        return;
    }
    const PyGILState_STATE gil = PyGILState_Ensure();
    AddToSysPath(GetPythonHome(), -1);
    PyGILState_Release(gil);
}

std::string GetPackageVersionString(std::string)
{
    return {};
}

std::string RunPythonScript(const std::string&, const std::vector<std::string>&)
{
    return {};
}

Raster SLIC(const Raster& image, const Raster& mask, const glm::vec3& spacing, float compactness,
            int segmentCount)
{
    if (!Py_IsInitialized())
    {
        VE_LOG_ERROR("Supervoxels need the Python interpreter, which is not running.");
        return {};
    }
    const bool finiteSpacing = std::isfinite(spacing.x) && std::isfinite(spacing.y) &&
                               std::isfinite(spacing.z) && spacing.x > 0.0f && spacing.y > 0.0f &&
                               spacing.z > 0.0f;
    if (!image.Valid() || !mask.Valid() || image.GetSize() != mask.GetSize() || segmentCount < 1 ||
        !(compactness > 0.0f) || !std::isfinite(compactness) || !finiteSpacing)
    {
        VE_LOG_ERROR("Supervoxels: the image, its mask, the spacing, the compactness or the "
                     "segment count is not usable.");
        return {};
    }
    const int channels = Dorvask::Detail::ChannelsOf(image.GetDataType());
    const PyGILState_STATE gil = PyGILState_Ensure();
    Raster labels;
    PyObject* module = PyImport_ImportModule("skimage.segmentation");
    PyObject* slic = module ? PyObject_GetAttrString(module, "slic") : nullptr;
    PyObject* voxels = GetRasterAsNumpyArray(image, channels > 1);
    PyObject* marks = GetRasterAsNumpyArray(mask, false);
    PyObject* inside = marks ? PyObject_CallMethod(marks, "astype", "s", "bool") : nullptr;
    PyObject* args = voxels ? PyTuple_Pack(1, voxels) : nullptr;
    PyObject* kwargs = PyDict_New();
    PyObject* result = nullptr;
    if (slic && args && inside && kwargs)
    {
        // Arrays are [z][y][x]: so is the spacing.
        PyObject* axes =
            Py_BuildValue("(ddd)", double(spacing.z), double(spacing.y), double(spacing.x));
        PyObject* count = PyLong_FromLong(segmentCount);
        PyObject* tightness = PyFloat_FromDouble(double(compactness));
        PyObject* first = PyLong_FromLong(1);
        PyDict_SetItemString(kwargs, "n_segments", count);
        PyDict_SetItemString(kwargs, "compactness", tightness);
        PyDict_SetItemString(kwargs, "spacing", axes);
        PyDict_SetItemString(kwargs, "mask", inside);
        PyDict_SetItemString(kwargs, "start_label", first);
        if (channels > 1)
        {
            PyObject* last = PyLong_FromLong(-1);
            PyDict_SetItemString(kwargs, "channel_axis", last);
            Py_XDECREF(last);
        }
        else
            PyDict_SetItemString(kwargs, "channel_axis", Py_None);
        Py_XDECREF(axes);
        Py_XDECREF(count);
        Py_XDECREF(tightness);
        Py_XDECREF(first);
        result = PyObject_Call(slic, args, kwargs);
    }
    // Labels beyond 16 bits would wrap: refused.
    PyObject* largest = result ? PyObject_CallMethod(result, "max", nullptr) : nullptr;
    const long top = largest ? PyLong_AsLong(largest) : -1;
    PyObject* narrow = result && top >= 0 && top <= 65535
                           ? PyObject_CallMethod(result, "astype", "s", "uint16")
                           : nullptr;
    if (narrow)
        labels = GetRasterFromNumpyArray(narrow);
    else if (PyErr_Occurred())
        PyErr_Print();
    else if (result)
        VE_LOG_ERROR("Supervoxels: %ld labels do not fit mask ids.", top);
    for (PyObject* each :
         {module, slic, voxels, marks, inside, args, kwargs, result, largest, narrow})
        Py_XDECREF(each);
    PyGILState_Release(gil);
    if (labels.Valid() && labels.GetSize() != image.GetSize())
        return {};
    return labels;
}

std::filesystem::path GetPythonHome()
{
    return Qe::FileSystem::GetAbsolutePath("python", Qe::Location::InstallationDir);
}

std::string GetLoggerCapture()
{
    return Detail::GetLoggerCapture();
}
} // namespace Dorvask
