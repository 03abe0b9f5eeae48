#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include "python/NumpyRaster.h"

#include "logging/Print.h"
#include "python/detail/RasterChannels.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Set once, under the interpreter's lock: the C API was looked for (found or not).
bool g_numpyLoaded = false;
bool g_numpyAvailable = false;

// The lock of the interpreter for one scope.
class InterpreterLock
{
public:
    InterpreterLock() : m_state(PyGILState_Ensure()) {}
    ~InterpreterLock() { PyGILState_Release(m_state); }
    InterpreterLock(const InterpreterLock&) = delete;
    InterpreterLock& operator=(const InterpreterLock&) = delete;

private:
    PyGILState_STATE m_state;
};

// NumPy's own check of its C API (ABI version, feature version, byte order). A
// failure is printed and leaves ImportError pending; it is not retried.
bool LoadNumpy()
{
    if (!g_numpyLoaded)
    {
        g_numpyLoaded = true;
        if (_import_array() < 0)
        {
            PyErr_Print();
            PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
            return false;
        }
        g_numpyAvailable = true;
    }
    if (!g_numpyAvailable)
    {
        PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
    }
    return g_numpyAvailable;
}

// The element type of a raster type; -1 for a value that is no type.
int ElementType(Raster::DataType type)
{
    switch (type)
    {
    case Raster::R8:
    case Raster::RG8:
    case Raster::RGB8:
    case Raster::RGBA8:
        return NPY_UINT8;
    case Raster::R16:
    case Raster::RG16:
    case Raster::RGB16:
    case Raster::RGBA16:
        return NPY_UINT16;
    case Raster::R32:
    case Raster::RG32:
    case Raster::RGB32:
    case Raster::RGBA32:
        return NPY_UINT32;
    case Raster::RF:
    case Raster::RGF:
    case Raster::RGBF:
    case Raster::RGBAF:
        return NPY_FLOAT32;
    case Raster::RHF:
    case Raster::RGHF:
    case Raster::RGBHF:
    case Raster::RGBAHF:
        return NPY_HALF;
    }
    return -1;
}

// The raster type of (element type, channels); false when there is none.
bool RasterType(int elementType, int elementSize, int channels, Raster::DataType& type)
{
    static const Raster::DataType table[5][4] = {
        {Raster::R8, Raster::RG8, Raster::RGB8, Raster::RGBA8},
        {Raster::R16, Raster::RG16, Raster::RGB16, Raster::RGBA16},
        {Raster::R32, Raster::RG32, Raster::RGB32, Raster::RGBA32},
        {Raster::RF, Raster::RGF, Raster::RGBF, Raster::RGBAF},
        {Raster::RHF, Raster::RGHF, Raster::RGBHF, Raster::RGBAHF},
    };
    if (channels < 1 || channels > 4)
    {
        return false;
    }
    int row = -1;
    // Compared by width and kind rather than by number: the type numbers of the
    // 32-bit unsigned integer differ between platforms.
    if (PyTypeNum_ISUNSIGNED(elementType) && !PyTypeNum_ISBOOL(elementType))
    {
        row = elementSize == 1 ? 0 : elementSize == 2 ? 1 : elementSize == 4 ? 2 : -1;
    }
    else if (elementType == NPY_FLOAT32)
    {
        row = 3;
    }
    else if (elementType == NPY_HALF)
    {
        row = 4;
    }
    else if (elementSize == 1 && channels == 1)
    {
        row = 0; // bool and int8 masks keep their bytes as R8
    }
    if (row < 0)
    {
        return false;
    }
    type = table[row][channels - 1];
    return true;
}

// Logs the reason and sets it as the pending Python exception.
Raster Refuse(PyObject* exceptionType, const std::string& reason)
{
    VE_LOG_ERROR("GetRasterFromNumpyArray: %s", reason.c_str());
    PyErr_SetString(exceptionType, reason.c_str());
    return {};
}

void FreeCopy(PyObject* capsule)
{
    delete static_cast<std::vector<uint8_t>*>(PyCapsule_GetPointer(capsule, nullptr));
}
} // namespace

namespace Dorvask
{
PyObject* GetRasterAsNumpyArray(const Raster& raster, bool channelAxis)
{
    if (!Py_IsInitialized())
    {
        VE_LOG_ERROR("GetRasterAsNumpyArray: the Python interpreter is not running.");
        return nullptr;
    }
    InterpreterLock lock;
    if (!LoadNumpy())
    {
        return nullptr;
    }
    const Raster::DataType type = raster.GetDataType();
    const int elementType = ElementType(type);
    const glm::ivec3 size = raster.GetSize();
    const uint64_t voxelBytes = Raster::GetBytesPerVoxel(type);
    if (elementType < 0 || size.x < 0 || size.y < 0 || size.z < 0)
    {
        PyErr_SetString(PyExc_ValueError, "the raster has no voxel type or a negative size");
        return nullptr;
    }
    const uint64_t rowBytes = voxelBytes * uint64_t(size.x);
    const uint64_t rows = uint64_t(size.y) * uint64_t(size.z);
    const uint64_t total = rowBytes * rows;

    npy_intp dims[4] = {size.z, size.y, size.x, Dorvask::Detail::ChannelsOf(type)};
    const int axes = channelAxis ? 4 : 3;
    if (total == 0)
    {
        return PyArray_ZEROS(axes, dims, elementType, 0);
    }
    // Rows come padded to 4 bytes, or packed when the buffer says so.
    const uint64_t paddedRowBytes = (rowBytes + 3) & ~uint64_t(3);
    uint64_t stride = 0;
    if (raster.GetData() && raster.GetDataSize() == paddedRowBytes * rows)
    {
        stride = paddedRowBytes;
    }
    else if (raster.GetData() && raster.GetDataSize() == total)
    {
        stride = rowBytes;
    }
    else
    {
        PyErr_SetString(PyExc_ValueError, "the raster's buffer does not hold its size");
        return nullptr;
    }

    std::vector<uint8_t>* copy = nullptr;
    try
    {
        copy = new std::vector<uint8_t>(total);
    }
    catch (const std::bad_alloc&)
    {
        return PyErr_NoMemory();
    }
    const uint8_t* source = raster.GetData();
    for (uint64_t row = 0; row < rows; ++row)
    {
        std::memcpy(copy->data() + row * rowBytes, source + row * stride, rowBytes);
    }

    PyObject* array = PyArray_New(&PyArray_Type, axes, dims, elementType, nullptr, copy->data(), 0,
                                  NPY_ARRAY_CARRAY, nullptr);
    if (!array)
    {
        delete copy;
        return nullptr;
    }
    // The copy lives exactly as long as the array.
    PyObject* owner = PyCapsule_New(copy, nullptr, &FreeCopy);
    if (!owner)
    {
        delete copy;
        // The array must not outlive the copy it points at.
        Py_DECREF(array);
        return nullptr;
    }
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array), owner) < 0)
    {
        Py_DECREF(array);
        Py_DECREF(owner);
        return nullptr;
    }
    return array;
}

Raster GetRasterFromNumpyArray(PyObject* object)
{
    if (!Py_IsInitialized())
    {
        VE_LOG_ERROR("GetRasterFromNumpyArray: the Python interpreter is not running.");
        return {};
    }
    InterpreterLock lock;
    if (!LoadNumpy())
    {
        return {};
    }
    if (!object || !PyArray_Check(object))
    {
        return Refuse(PyExc_TypeError, "a NumPy array is expected");
    }
    PyArrayObject* given = reinterpret_cast<PyArrayObject*>(object);
    const int axes = PyArray_NDIM(given);
    if (axes != 3 && axes != 4)
    {
        return Refuse(PyExc_ValueError,
                      "the array must have 3 or 4 axes, not " + std::to_string(axes));
    }
    const npy_intp* dims = PyArray_DIMS(given);
    const npy_intp channels = axes == 4 ? dims[3] : 1;
    for (int i = 0; i < 3; ++i)
    {
        if (dims[i] > INT_MAX)
        {
            return Refuse(PyExc_ValueError, "the array is too large for a raster");
        }
    }
    Raster::DataType type = Raster::R8;
    const int elementSize = int(PyArray_ITEMSIZE(given));
    if (channels > 4 || !RasterType(PyArray_TYPE(given), elementSize, int(channels), type))
    {
        return Refuse(PyExc_TypeError, "no raster type holds " + std::to_string(channels) +
                                           " channel(s) of " +
                                           PyArray_DESCR(given)->typeobj->tp_name + " elements");
    }

    // Any layout: strided, reversed or unaligned arrays are read through a packed copy.
    PyArrayObject* packed = reinterpret_cast<PyArrayObject*>(
        PyArray_FROM_OF(object, NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED));
    if (!packed)
    {
        VE_LOG_ERROR("GetRasterFromNumpyArray: the array could not be read.");
        return {};
    }
    const glm::ivec3 size{int(dims[2]), int(dims[1]), int(dims[0])};
    Raster raster;
    try
    {
        raster = Raster::ConstructEmpty(type, size);
    }
    catch (const std::bad_alloc&)
    {
        Py_DECREF(packed);
        PyErr_NoMemory();
        return {};
    }
    const uint64_t rowBytes = Raster::GetBytesPerVoxel(type) * uint64_t(size.x);
    const uint8_t* source = static_cast<const uint8_t*>(PyArray_DATA(packed));
    if (rowBytes > 0 && raster.GetData())
    {
        for (int z = 0; z < size.z; ++z)
        {
            for (int y = 0; y < size.y; ++y)
            {
                std::memcpy(raster.GetScanLinePtr(y, z, true),
                            source + (uint64_t(z) * uint64_t(size.y) + uint64_t(y)) * rowBytes,
                            rowBytes);
            }
        }
    }
    Py_DECREF(packed);
    return raster;
}
} // namespace Dorvask
