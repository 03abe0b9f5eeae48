#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/detail/LoggerModule.h"

#include "logging/Print.h"

#include <mutex>

namespace
{
std::mutex g_captureMutex;
std::string g_capture;

PyObject* Write(PyObject*, PyObject* args)
{
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "s", &text))
    {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(g_captureMutex);
        g_capture += text;
    }
    // Plain text: a '%' in what Python printed is no directive.
    Print(LogLevel::Python, "%s", text);
    Py_RETURN_NONE;
}

PyObject* Flush(PyObject*, PyObject*)
{
    Py_RETURN_NONE;
}

PyMethodDef g_methods[] = {
    {"write", Write, METH_VARARGS, "doc for write"},
    {"flush", Flush, METH_VARARGS, "doc for flush"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT,
    "logger",
    "doc for logger",
    -1,
    g_methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
} // namespace

namespace Dorvask::Detail
{
PyObject* InitLoggerModule()
{
    PyObject* module = PyModule_Create(&g_module);
    if (!module)
    {
        return nullptr;
    }
    if (PySys_SetObject("stdout", module) < 0 || PySys_SetObject("stderr", module) < 0)
    {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

std::string GetLoggerCapture()
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    return g_capture;
}
} // namespace Dorvask::Detail
