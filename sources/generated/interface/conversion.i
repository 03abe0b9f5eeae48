// sources/foundation/voxels/conversion: turning a provider's volume into a
// project's block octree, and keeping what its reader reported with the project.
// With -threads the Python interpreter's lock is released while a conversion runs,
// so Start may be called from a Python thread and progress polled from another.

%{
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/conversion/InputMetadata.h"
%}

%ignore ConversionDriver::operator=;
%include "foundation/voxels/conversion/ConversionDriver.h"
%include "foundation/voxels/conversion/InputMetadata.h"

// The live project builder. Hosts push frames through the form below, which copies the
// voxels before it returns: the raw DataFrame, whose buffer must outlive the queued
// frame, stays inside the engine.
%{
#include "foundation/voxels/conversion/LiveProjectBuilder.h"
%}

%ignore LiveProjectBuilder::DataFrame;
%ignore LiveProjectBuilder::AddDataFrame(const DataFrame&, bool*);
%ignore LiveProjectBuilder::AddDataFrameCopy;
%ignore LiveProjectBuilder::operator=;
%ignore LiveProjectBuilder::LiveProjectBuilder(LiveProjectBuilder&&);

#if defined(SWIGPYTHON)
// Any object that offers a C-contiguous buffer (a NumPy array, bytes), read for the call
// only: the engine copies what it needs.
%typemap(in) (const unsigned char* voxels, uint64_t byteCount) (Py_buffer view, int viewTaken = 0)
{
    if (PyObject_GetBuffer($input, &view, PyBUF_C_CONTIGUOUS) != 0)
    {
        PyErr_Clear();
        SWIG_exception_fail(SWIG_TypeError, "the voxels must be a C-contiguous buffer, such as "
                                            "a NumPy array or bytes");
    }
    viewTaken = 1;
    $1 = ($1_ltype)view.buf;
    $2 = uint64_t(view.len);
}
%typemap(freearg) (const unsigned char* voxels, uint64_t byteCount)
{
    if (viewTaken$argnum)
    {
        PyBuffer_Release(&view$argnum);
    }
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) (const unsigned char* voxels,
                                                         uint64_t byteCount)
%{ $1 = PyObject_CheckBuffer($input); %}
#elif defined(SWIGCSHARP)
// The byte count comes from the host's array (the public overload below), so that the
// engine never reads past it.
%apply unsigned char INPUT[] { const unsigned char* voxels }
%csmethodmodifiers LiveProjectBuilder::AddDataFrame "private";
%typemap(cscode) LiveProjectBuilder %{
  // Pushes a frame of voxels, tightly packed (x fastest, then y, then z; the listed
  // channels of a voxel side by side); the bytes are copied before this returns. False,
  // with the reason logged, when the project holds no data yet or the array is too short
  // for the frame.
  public bool AddDataFrame(byte[] voxels, ivec3 dataSize, int timepointIndex, IntVector channels,
                           mat4 transformation) {
    if (voxels == null) throw new global::System.ArgumentNullException("voxels");
    return AddDataFrame(voxels, (ulong)voxels.Length, dataSize, timepointIndex, channels,
                        transformation);
  }
%}
#endif

%include "foundation/voxels/conversion/LiveProjectBuilder.h"

%extend LiveProjectBuilder
{
    // The host's AddDataFrame: `voxels` holds the frame of `dataSize` voxels of the listed
    // project channels, tightly packed (a NumPy array of shape (z, y, x) or (z, y, x,
    // channels) in C order), copied here (AddDataFrameCopy).
    bool AddDataFrame(const unsigned char* voxels, uint64_t byteCount, glm::ivec3 dataSize,
                      int timepointIndex, const std::vector<int>& channels,
                      const glm::mat4& transformation)
    {
        LiveProjectBuilder::DataFrame frame;
        frame.data = voxels;
        frame.dataSize = dataSize;
        frame.timepointIndex = timepointIndex;
        frame.channels.assign(channels.begin(), channels.end());
        frame.transformation = transformation;
        return $self->AddDataFrameCopy(frame, voxels ? byteCount : 0);
    }
}
