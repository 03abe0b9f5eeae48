// sources/foundation/voxels/octreedriver: streaming a project's blocks to the GPU.

%{
#include "foundation/voxels/octreedriver/OctreeDriver.h"
%}

// The block IDs a cache reduction keeps: a set of 64-bit integers in both hosts. SWIG's
// set spells its element type as the interface reads uint64_t (unsigned long long),
// which is not the type of the engine's set (uint64_t is unsigned long here): hosts hand
// a set of that spelling, copied into the engine's on the way in.
%include <std_set.i>
%template(UInt64Set) std::set<unsigned long long>;
%ignore OctreeDriver::ReduceCacheByIDs;
%rename(ReduceCacheByIDs) OctreeDriver::ReduceCacheByHostIDs;
#if defined(SWIGCSHARP)
%typemap(in, canthrow=1) const std::set<unsigned long long>& keep
%{ $1 = ($1_ltype)$input;
   if (!$1) {
     SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException,
                                            "std::set< uint64_t > const & type is null", 0);
     return $null;
   } %}
#elif defined(SWIGPYTHON)
// Python hands any iterable of non-negative integers (a set, a list) or a UInt64Set.
%typemap(in) const std::set<unsigned long long>& keep (std::set<unsigned long long> temp)
{
    void* pointer = nullptr;
    if (SWIG_IsOK(SWIG_ConvertPtr($input, &pointer, $descriptor(std::set<unsigned long long>*), 0)) &&
        pointer)
    {
        $1 = reinterpret_cast<std::set<unsigned long long>*>(pointer);
    }
    else
    {
        PyObject* iterator = $input == Py_None ? nullptr : PyObject_GetIter($input);
        if (!iterator)
        {
            PyErr_Clear();
            SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: "
                                                "a set of block IDs is expected");
        }
        while (PyObject* item = PyIter_Next(iterator))
        {
            const unsigned long long id = PyLong_AsUnsignedLongLong(item);
            Py_DECREF(item);
            if (PyErr_Occurred())
                break;
            temp.insert(id);
        }
        Py_DECREF(iterator);
        if (PyErr_Occurred())
            SWIG_fail;
        $1 = &temp;
    }
}
%typemap(freearg) const std::set<unsigned long long>& keep ""
%typemap(typecheck) const std::set<unsigned long long>& keep
%{ $1 = $input != Py_None; %}
#endif
%extend OctreeDriver
{
    // Empties every loaded slot whose ID is not in `keep`.
    void ReduceCacheByHostIDs(const std::set<unsigned long long>& keep)
    {
        $self->ReduceCacheByIDs(std::set<uint64_t>(keep.begin(), keep.end()));
    }
}

// Slots and draw entries hold GPU textures and stay inside; the static tree helpers too.
%ignore OctreeDriver::GetNodeByID;
// The caller's data-slice renderer belongs to its project; hosts draw the patches
// through the project's own.
%ignore OctreeDriver::RenderOrthogonalPatches(DataSliceRenderer*);
%ignore OctreeDriver::GetDrawList;
%ignore OctreeDriver::CollectDrawBlocks;
%ignore OctreeDriver::CollectFixedLevelBlocks;
%ignore OctreeDriver::ChildBox;
// The down-sampling set is a set of node IDs: the same gap as ReduceCacheByIDs.
%ignore OctreeDriver::DownSampleMaskBlocks;
%ignore GpuBlockSlot;

%include "foundation/voxels/octreedriver/OctreeTypes.h"
%include "foundation/voxels/octreedriver/OctreeDriver.h"
