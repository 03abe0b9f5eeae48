#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/EmbeddedPython.h"

#include "logging/Print.h"
#include "platform/SharedLibrary.h"
#include "python/detail/LoggerModule.h"
#include "qeframework/qefilesystem/FileSystem.h"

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

Raster SLIC(const Raster&, const Raster&, const glm::vec3&, float, int)
{
    return {};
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
