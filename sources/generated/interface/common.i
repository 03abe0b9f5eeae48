// What every interface file relies on: the standard library's types, paths,
// fixed-width integers, and how C++ exceptions reach the host.

%include <stdint.i>
%include <std_string.i>
%include <std_vector.i>
%include <std_map.i>
%include <std_pair.i>
%include <std_shared_ptr.i>
%include <exception.i>

// The export marks of the engine's headers (common/VeApi.h) mean nothing to SWIG; a
// member marked VE_INTERNAL is not in libVeltrin's table, so a binding of one (and every
// public one in a bound header is %ignore'd) would leave _dorvask unable to load.
#define VE_API
#define VE_INTERNAL

#if defined(SWIGPYTHON)
// Python has no nested classes in SWIG: records declared inside a class
// (IReader::VolumeInfo, ...) become classes of the module.
%feature("flatnested");
#endif

#if defined(SWIGCSHARP)
// A null reference argument raises the host's null-argument exception with the
// text "<type> type is null" ("glm::vec3 const & type is null").
%typemap(in, canthrow=1) SWIGTYPE &
%{ $1 = ($1_ltype)$input;
   if (!$1) {
     SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "$1_type type is null", 0);
     return $null;
   } %}
#endif

// A host override that the engine calls (a director method returning nothing) must
// not unwind through the engine's frames, which may be on any thread: what it
// raises is reported where the host reports such failures (C#: standard error;
// Python: sys.unraisablehook) and the engine goes on.
%define VE_DIRECTOR_METHOD_CATCHES(NAME)
#if defined(SWIGCSHARP)
%typemap(csdirectorout) void NAME
    "try { $cscall; } catch (global::System.Exception e) { global::System.Console.Error.WriteLine(e); }"
#elif defined(SWIGPYTHON)
%feature("director:except") NAME
{
    if ($error != nullptr)
    {
        PyErr_WriteUnraisable(swig_get_self());
        return;
    }
}
#endif
%enddef

// The engine's headers are read by SWIG as they are; compiler attributes and the
// export mark mean nothing to it.
#define __attribute__(x)
#define VE_API
#define VE_INTERNAL

%{
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>
%}

// Exceptions the engine throws (stream I/O failures, typed reader errors, file
// system errors) become exceptions of the host with the engine's message: Python
// ValueError, IndexError, MemoryError, OSError or RuntimeError; in C# the
// exceptions the pending-exception hooks raise. Nothing unwinds into the host.
%exception {
    try
    {
        $action
    }
#if defined(SWIGPYTHON)
    catch (const Swig::DirectorException&)
    {
        // The host's override failed; its Python error is pending already.
        SWIG_fail;
    }
#endif
    catch (const std::filesystem::filesystem_error& e)
    {
        SWIG_exception(SWIG_IOError, e.what());
    }
    catch (const std::invalid_argument& e)
    {
        SWIG_exception(SWIG_ValueError, e.what());
    }
    catch (const std::domain_error& e)
    {
        SWIG_exception(SWIG_ValueError, e.what());
    }
    catch (const std::out_of_range& e)
    {
        SWIG_exception(SWIG_IndexError, e.what());
    }
    catch (const std::bad_alloc& e)
    {
        SWIG_exception(SWIG_MemoryError, e.what());
    }
    catch (const std::exception& e)
    {
        SWIG_exception(SWIG_RuntimeError, e.what());
    }
    catch (...)
    {
        SWIG_exception(SWIG_UnknownError, "an unknown exception left the engine");
    }
}

// std::filesystem::path travels as text: a C# string (null raises "null string"),
// and in Python str, bytes or any os.PathLike in, str out.
#if defined(SWIGCSHARP)
%define VE_PATH_TYPEMAPS(PATH)
%typemap(ctype) PATH, const PATH& "const char *"
%typemap(imtype) PATH, const PATH& "string"
%typemap(cstype) PATH, const PATH& "string"
%typemap(csin) PATH, const PATH& "$csinput"
%typemap(csout, excode=SWIGEXCODE) PATH, const PATH& {
    string ret = $imcall;$excode
    return ret;
  }
%typemap(in, canthrow=1) PATH
%{ if (!$input) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "null string", 0);
    return $null;
   }
   $1 = PATH($input); %}
%typemap(in, canthrow=1) const PATH&
%{ if (!$input) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "null string", 0);
    return $null;
   }
   PATH $1_path($input);
   $1 = &$1_path; %}
%typemap(out) PATH %{ $result = SWIG_csharp_string_callback($1.c_str()); %}
%typemap(out) const PATH& %{ $result = SWIG_csharp_string_callback($1->c_str()); %}
%typemap(typecheck) PATH, const PATH& = char *;
%enddef
#elif defined(SWIGPYTHON)
%define VE_PATH_TYPEMAPS(PATH)
%typemap(in) const PATH& (PATH temp)
{
    PyObject* bytes = nullptr;
    if (!PyUnicode_FSConverter($input, &bytes))
    {
        SWIG_fail;
    }
    temp = PATH(std::string(PyBytes_AS_STRING(bytes), size_t(PyBytes_GET_SIZE(bytes))));
    Py_DECREF(bytes);
    $1 = &temp;
}
%typemap(in) PATH
{
    PyObject* bytes = nullptr;
    if (!PyUnicode_FSConverter($input, &bytes))
    {
        SWIG_fail;
    }
    $1 = PATH(std::string(PyBytes_AS_STRING(bytes), size_t(PyBytes_GET_SIZE(bytes))));
    Py_DECREF(bytes);
}
%typemap(out) PATH %{ $result = PyUnicode_DecodeFSDefault($1.c_str()); %}
%typemap(out) const PATH& %{ $result = PyUnicode_DecodeFSDefault($1->c_str()); %}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) PATH, const PATH&
%{ $1 = PyUnicode_Check($input) || PyBytes_Check($input) ||
        PyObject_HasAttrString($input, "__fspath__"); %}
%enddef
#endif
VE_PATH_TYPEMAPS(std::filesystem::path)

// The engine's components receive Core as the narrow interface their module declares
// (parameters named `core`: ProjectServices*, OctreeDriverServices*, ...), which Core
// implements. Hosts hand them a Core, as the headers' own callers do, or null.
#if defined(SWIGCSHARP)
%define VE_CORE_SERVICES(TYPE)
%typemap(ctype) TYPE* core "void *"
%typemap(imtype) TYPE* core "global::System.Runtime.InteropServices.HandleRef"
%typemap(cstype) TYPE* core "Core"
%typemap(csin) TYPE* core "Core.getCPtr($csinput)"
%typemap(in) TYPE* core %{ $1 = static_cast<TYPE*>(static_cast<Core*>($input)); %}
%enddef
#elif defined(SWIGPYTHON)
%define VE_CORE_SERVICES(TYPE)
%typemap(in) TYPE* core (void* argp = nullptr, int res = 0)
{
    res = SWIG_ConvertPtr($input, &argp, $descriptor(Core*), 0);
    if (!SWIG_IsOK(res))
    {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '$symname', argument $argnum of type 'Core *'");
    }
    $1 = static_cast<TYPE*>(static_cast<Core*>(argp));
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) TYPE* core
{
    void* vptr = nullptr;
    $1 = SWIG_IsOK(SWIG_ConvertPtr($input, &vptr, $descriptor(Core*), 0));
}
%enddef
#endif
VE_CORE_SERVICES(ProjectServices)
VE_CORE_SERVICES(OctreeDriverServices)
VE_CORE_SERVICES(CrosshairServices)
VE_CORE_SERVICES(RenderSchemesServices)
VE_CORE_SERVICES(KeyFrameServices)
VE_CORE_SERVICES(HudServices)
VE_CORE_SERVICES(ViewManipulatorServices)
VE_CORE_SERVICES(AnaglyphServices)
VE_CORE_SERVICES(MaskExportServices)
VE_CORE_SERVICES(CombinedReaderServices)
VE_CORE_SERVICES(CaptureServices)

#if defined(SWIGPYTHON)
// Byte strings: parameters named `value` take bytes as well as str, and the
// functions that hand out raw bytes (GetRawValue, ReadBytes) return bytes.
%typemap(out) std::string GetRawValue, std::string ReadBytes
%{ $result = PyBytes_FromStringAndSize($1.data(), Py_ssize_t($1.size())); %}
%typemap(in, fragment="SWIG_AsPtr_std_string") const std::string& value (std::string temp)
{
    if (PyBytes_Check($input))
    {
        temp.assign(PyBytes_AS_STRING($input), size_t(PyBytes_GET_SIZE($input)));
    }
    else
    {
        std::string* text = nullptr;
        const int result = SWIG_AsPtr_std_string($input, &text);
        if (!SWIG_IsOK(result) || !text)
        {
            SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: "
                                                "str or bytes is expected");
        }
        temp = *text;
        if (SWIG_IsNewObj(result))
        {
            delete text;
        }
    }
    $1 = &temp;
}
%typemap(freearg) const std::string& value ""
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING, fragment="SWIG_AsPtr_std_string")
    const std::string& value
%{ $1 = PyBytes_Check($input) || SWIG_IsOK(SWIG_AsPtr_std_string($input, nullptr)); %}
#endif

// std::function as the bindings see it: a callable the engine makes (see
// MakeVoidFunction); the host cannot call or build one from its own code.
%{
#include <functional>
%}
namespace std
{
template <typename Signature> class function
{
public:
    function();
};
} // namespace std
%template(VoidFunction) std::function<void()>;

// The containers of plain values that the public classes take and return.
%template(StringVector) std::vector<std::string>;
%template(IntVector) std::vector<int>;
%template(UInt16Vector) std::vector<uint16_t>;
%template(FloatVector) std::vector<float>;
%template(StringPair) std::pair<std::string, std::string>;
%template(StringPairVector) std::vector<std::pair<std::string, std::string> >;
%template(FloatPair) std::pair<float, float>;
%template(BoolPair) std::pair<bool, bool>;
%template(FloatPairVector) std::vector<std::pair<float, float> >;
%template(UIntStringMap) std::map<uint32_t, std::string>;
