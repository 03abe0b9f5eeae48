#include <Python.h>

#include "python/EmbeddedPython.h"
#include "python/NumpyRaster.h"

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The interpreter is never shut down, so what it and the modules it loaded still hold
// at exit is never freed; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpython3\nleak:_multiarray_umath\nleak:libcrypto\n";
}

namespace
{
// Every test runs in a process of its own under ctest, but all of them in one when
// the program runs alone: the interpreter starts once, whoever comes first.
void StartInterpreter()
{
    static PyThreadState* state = []
    {
        // Python's own allocator keeps objects in mappings that the leak checker does not
        // scan, so everything they hold would show as leaked at exit. Read once, as the
        // interpreter starts.
        VeTest::ScopedEnv pythonMalloc("PYTHONMALLOC", "malloc");
        return Dorvask::InitThreads();
    }();
    ASSERT_NE(state, nullptr);
}

// Runs Python code under the interpreter's lock; false when it raised.
bool RunPython(const std::string& code)
{
    const PyGILState_STATE gil = PyGILState_Ensure();
    const bool ok = PyRun_SimpleString(code.c_str()) == 0;
    PyGILState_Release(gil);
    return ok;
}

// The value of a Python expression as text (its str()), under the lock.
std::string Evaluate(const std::string& expression)
{
    const PyGILState_STATE gil = PyGILState_Ensure();
    std::string text = "<error>";
    PyObject* main = PyImport_AddModule("__main__"); // borrowed
    PyObject* globals = PyModule_GetDict(main);      // borrowed
    PyObject* value = PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
    if (value)
    {
        PyObject* str = PyObject_Str(value);
        if (str)
        {
            text = PyUnicode_AsUTF8(str);
            Py_DECREF(str);
        }
        Py_DECREF(value);
    }
    PyErr_Clear();
    PyGILState_Release(gil);
    return text;
}
} // namespace

TEST(EmbeddedPython, ConversionsWithoutTheInterpreterAreRefused)
{
    if (Py_IsInitialized())
    {
        GTEST_SKIP() << "the interpreter was started by an earlier test of this process";
    }
    VeTest::LogCapture log;
    EXPECT_EQ(Dorvask::GetRasterAsNumpyArray(Raster::ConstructEmpty(Raster::R8, {2, 2, 2})),
              nullptr);
    EXPECT_FALSE(Dorvask::GetRasterFromNumpyArray(nullptr).Valid());
    EXPECT_TRUE(log.Contains("the Python interpreter is not running"));
}

TEST(EmbeddedPython, PrintsReachTheLogAsPlainTextAtThePythonLevel)
{
    StartInterpreter();
    VeTest::LogCapture log;
    ASSERT_TRUE(RunPython("print('50%d done')"));
    // print writes the text and the line feed separately: two messages.
    const std::vector<std::string> expected = {"P: ", "50%d done", "\n", "P: ", "\n", "\n"};
    EXPECT_EQ(log.Calls(), expected);
    EXPECT_NE(Dorvask::GetLoggerCapture().find("50%d done\n"), std::string::npos);

    log.Clear();
    ASSERT_TRUE(RunPython("import sys\nsys.stderr.write('to stderr')"));
    EXPECT_TRUE(log.Contains("to stderr"));
}

TEST(EmbeddedPython, ErrorsAndWarningsOfScripts)
{
    StartInterpreter();
    VeTest::LogCapture log;
    // An uncaught error is printed through the redirected stderr, into the log (one
    // message per piece the traceback writes).
    EXPECT_FALSE(RunPython("raise ValueError('bad value 100%')"));
    EXPECT_TRUE(log.Contains("Traceback"));
    EXPECT_TRUE(log.Contains("P: ValueError\n"));
    EXPECT_TRUE(log.Contains("P: bad value 100%\n"));
    // Warnings are ignored.
    log.Clear();
    EXPECT_TRUE(RunPython("import warnings\nwarnings.warn('noise')"));
    EXPECT_FALSE(log.Contains("noise"));
}

TEST(EmbeddedPython, TheInstallationFolderComesFirstOnThePath)
{
    StartInterpreter();
    const std::string home = Dorvask::GetPythonHome().string();
    EXPECT_TRUE(Dorvask::GetPythonHome().is_absolute());
    EXPECT_EQ(Dorvask::GetPythonHome().filename(), "python");
    EXPECT_EQ(Evaluate("__import__('sys').path[0]"), home);
    EXPECT_EQ(Evaluate("__import__('sys').path[1]"), home + "/lib");
    // The interpreter's own library stays importable.
    EXPECT_EQ(Evaluate("__import__('json').dumps([1])"), "[1]");

    Dorvask::InitSkimage();
    EXPECT_EQ(Evaluate("__import__('sys').path[-1]"), home);
}

TEST(EmbeddedPython, StartsOnlyOnce)
{
    StartInterpreter();
    VeTest::LogCapture log;
    EXPECT_EQ(Dorvask::InitThreads(), nullptr);
    EXPECT_TRUE(log.Contains("started before"));
    EXPECT_EQ(Evaluate("1 + 1"), "2");
}

TEST(EmbeddedPython, ScriptServicesAnswerEmpty)
{
    EXPECT_EQ(Dorvask::GetPackageVersionString("numpy"), "");
    EXPECT_EQ(Dorvask::RunPythonScript("print(1)", {"a", "b"}), "");
}

// Supervoxels are scikit-image's: the labels of the same call made in Python, label 0
// outside the mask; unusable arguments give nothing.
TEST(EmbeddedPython, SupervoxelsAreScikitImagesSlicOverTheMask)
{
    StartInterpreter();
    if (Evaluate("__import__('importlib').util.find_spec('skimage') is not None") != "True")
        GTEST_SKIP() << "scikit-image is not installed";
    const glm::ivec3 size(24, 20, 16);
    Raster image = Raster::ConstructEmpty(Raster::R16, size);
    Raster mask = Raster::ConstructEmpty(Raster::R8, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
        {
            uint8_t* row = image.GetScanLinePtr(y, z, true);
            uint8_t* marks = mask.GetScanLinePtr(y, z, true);
            for (int x = 0; x < size.x; ++x)
            {
                const uint16_t v = uint16_t((x * 37 + y * 11 + z * 5) % 400 + (x > 12 ? 3000 : 0));
                std::memcpy(row + 2 * x, &v, 2);
                marks[x] = (x + y + z) % 7 != 0 ? 1 : 0;
            }
        }
    const Raster labels = Dorvask::SLIC(image, mask, {1.0f, 1.0f, 2.0f}, 0.2f, 12);
    ASSERT_TRUE(labels.Valid());
    ASSERT_EQ(labels.GetSize(), size);
    ASSERT_EQ(labels.GetDataType(), Raster::R16);
    ASSERT_TRUE(RunPython(
        "import numpy, skimage.segmentation\n"
        "z, y, x = numpy.mgrid[0:16, 0:20, 0:24]\n"
        "img = ((x * 37 + y * 11 + z * 5) % 400 + numpy.where(x > 12, 3000, 0)).astype('uint16')\n"
        "mask = (x + y + z) % 7 != 0\n"
        "peer = skimage.segmentation.slic(img, n_segments=12, compactness=0.2, spacing=(2.0, 1.0, "
        "1.0), mask=mask, start_label=1, channel_axis=None).astype('uint16')\n"));
    const PyGILState_STATE gil = PyGILState_Ensure();
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* peer = PyObject_GetAttrString(main, "peer");
    PyGILState_Release(gil);
    const Raster expected = Dorvask::GetRasterFromNumpyArray(peer);
    {
        const PyGILState_STATE lock = PyGILState_Ensure();
        Py_XDECREF(peer);
        PyGILState_Release(lock);
    }
    ASSERT_TRUE(expected.Valid());
    size_t differing = 0;
    size_t outsideLabelled = 0;
    uint16_t largest = 0;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                uint16_t a = 0, b = 0;
                std::memcpy(&a, labels.GetScanLinePtr(y, z, false) + 2 * x, 2);
                std::memcpy(&b, expected.GetScanLinePtr(y, z, false) + 2 * x, 2);
                differing += a != b;
                outsideLabelled += mask.GetScanLinePtr(y, z, false)[x] == 0 && a != 0;
                largest = std::max(largest, a);
            }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(outsideLabelled, 0u);
    EXPECT_GT(largest, 1);

    const Raster small = Raster::ConstructEmpty(Raster::R8, {4, 4, 4});
    EXPECT_FALSE(Dorvask::SLIC(small, image, {1, 1, 1}, 0.5f, 10).Valid());
    EXPECT_FALSE(Dorvask::SLIC(small, small, {1, 1, 1}, 0.5f, 0).Valid());
    EXPECT_FALSE(Dorvask::SLIC(small, small, {1, 0, 1}, 0.5f, 10).Valid());
    EXPECT_FALSE(Dorvask::SLIC(small, small, {1, 1, 1}, std::nanf(""), 10).Valid());
}

TEST(EmbeddedPython, RastersBecomeArraysAndBackFromAnyThread)
{
    StartInterpreter();
    Raster raster = Raster::ConstructEmpty(Raster::RGB16, {10, 20, 30});
    uint16_t* voxel = reinterpret_cast<uint16_t*>(raster.GetScanLinePtr(19, 29, true));
    voxel[9 * 3 + 2] = 4242;

    PyObject* withChannels = Dorvask::GetRasterAsNumpyArray(raster, true);
    PyObject* withoutChannels = Dorvask::GetRasterAsNumpyArray(raster, false);
    ASSERT_NE(withChannels, nullptr);
    ASSERT_NE(withoutChannels, nullptr);
    {
        const PyGILState_STATE gil = PyGILState_Ensure();
        PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        PyDict_SetItemString(globals, "a", withChannels);
        PyDict_SetItemString(globals, "b", withoutChannels);
        Py_DECREF(withChannels);
        Py_DECREF(withoutChannels);
        PyGILState_Release(gil);
    }
    EXPECT_EQ(Evaluate("a.shape"), "(30, 20, 10, 3)");
    EXPECT_EQ(Evaluate("a.dtype"), "uint16");
    EXPECT_EQ(Evaluate("b.shape"), "(30, 20, 10)");
    EXPECT_EQ(Evaluate("int(a[29, 19, 9, 2])"), "4242");
    // The array holds a copy: the raster may change or go.
    voxel[9 * 3 + 2] = 1;
    raster = Raster();
    EXPECT_EQ(Evaluate("int(a[29, 19, 9, 2])"), "4242");

    ASSERT_TRUE(
        RunPython("import numpy\nf = numpy.zeros((30, 20, 10), numpy.float32)\nf[2, 3, 4] = 1.5\n"
                  "g = numpy.zeros((30, 20, 10, 2), numpy.float32)"));
    const PyGILState_STATE gil = PyGILState_Ensure();
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* f = PyDict_GetItemString(globals, "f");
    PyObject* g = PyDict_GetItemString(globals, "g");
    Py_INCREF(f);
    Py_INCREF(g);
    PyGILState_Release(gil);

    // From a thread that holds no lock: the conversion takes it itself.
    const Raster fromF = Dorvask::GetRasterFromNumpyArray(f);
    const Raster fromG = Dorvask::GetRasterFromNumpyArray(g);
    EXPECT_EQ(fromF.GetDataType(), Raster::RF);
    EXPECT_EQ(fromF.GetSize(), glm::ivec3(10, 20, 30));
    EXPECT_EQ(reinterpret_cast<const float*>(fromF.GetScanLinePtr(3, 2, true))[4], 1.5f);
    EXPECT_EQ(fromG.GetDataType(), Raster::RGF);
    EXPECT_EQ(fromG.GetSize(), glm::ivec3(10, 20, 30));

    const PyGILState_STATE again = PyGILState_Ensure();
    Py_DECREF(f);
    Py_DECREF(g);
    PyGILState_Release(again);
}

TEST(EmbeddedPython, ArraysThatFitNoRasterAreRefused)
{
    StartInterpreter();
    ASSERT_TRUE(RunPython("import numpy\nwide = numpy.zeros((2, 2, 2), numpy.float64)\n"
                          "flat = numpy.zeros((4, 4), numpy.uint8)"));
    VeTest::LogCapture log;
    for (const char* name : {"wide", "flat"})
    {
        const PyGILState_STATE gil = PyGILState_Ensure();
        PyObject* array =
            PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name);
        const Raster raster = Dorvask::GetRasterFromNumpyArray(array);
        // The reason is pending for a Python caller.
        EXPECT_NE(PyErr_Occurred(), nullptr) << name;
        PyErr_Clear();
        PyGILState_Release(gil);
        EXPECT_FALSE(raster.Valid()) << name;
    }
    EXPECT_TRUE(log.Contains("no raster type holds 1 channel(s) of numpy.float64 elements"));
    EXPECT_TRUE(log.Contains("the array must have 3 or 4 axes, not 2"));
}
