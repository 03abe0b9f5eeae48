// glm's vectors and matrices as the bindings see them: small value classes with
// their fields. The real types are glm's templates; these declarations only tell
// SWIG their members (GLM_FORCE_CTOR_INIT: vectors start at zero, matrices at the
// identity). A null reference from C# raises "glm::vec3 const & type is null" and
// the like. Python also takes any sequence of the right length where a vector is
// expected, and vectors iterate, index and compare like tuples; a matrix indexes by
// column (m[column][row]).

%{
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <type_traits>
%}

namespace glm
{
struct vec2
{
    float x, y;
    vec2();
    vec2(float x, float y);
};
struct vec3
{
    float x, y, z;
    vec3();
    vec3(float x, float y, float z);
};
struct vec4
{
    float x, y, z, w;
    vec4();
    vec4(float x, float y, float z, float w);
};
// A rotation; its constructor takes w first, as glm's does.
struct quat
{
    float x, y, z, w;
    quat();
    quat(float w, float x, float y, float z);
};
struct dvec3
{
    double x, y, z;
    dvec3();
    dvec3(double x, double y, double z);
};
struct ivec2
{
    int x, y;
    ivec2();
    ivec2(int x, int y);
};
struct uvec2
{
    unsigned int x, y;
    uvec2();
    uvec2(unsigned int x, unsigned int y);
};
struct ivec3
{
    int x, y, z;
    ivec3();
    ivec3(int x, int y, int z);
};
struct ivec4
{
    int x, y, z, w;
    ivec4();
    ivec4(int x, int y, int z, int w);
};
} // namespace glm

#if defined(SWIGPYTHON)
%{
// A glm vector from a wrapped vector of the same type or a sequence of N numbers
// (integers for integer vectors). False, with no Python error left, otherwise.
template <typename T, int N> bool VeGlmFromPython(PyObject* input, T& out, swig_type_info* type)
{
    void* pointer = nullptr;
    if (SWIG_IsOK(SWIG_ConvertPtr(input, &pointer, type, 0)) && pointer)
    {
        out = *static_cast<T*>(pointer);
        return true;
    }
    if (!PySequence_Check(input) || PyUnicode_Check(input) || PyBytes_Check(input) ||
        PySequence_Size(input) != N)
    {
        PyErr_Clear();
        return false;
    }
    for (int i = 0; i < N; ++i)
    {
        PyObject* item = PySequence_GetItem(input, i);
        if (!item)
        {
            PyErr_Clear();
            return false;
        }
        using Scalar = typename T::value_type;
        if constexpr (std::is_integral_v<Scalar>)
        {
            const long value = PyLong_AsLong(item);
            Py_DECREF(item);
            if ((value == -1 && PyErr_Occurred()) || value < INT32_MIN || value > INT32_MAX)
            {
                PyErr_Clear();
                return false;
            }
            out[i] = Scalar(value);
        }
        else
        {
            const double value = PyFloat_AsDouble(item);
            Py_DECREF(item);
            if (value == -1.0 && PyErr_Occurred())
            {
                PyErr_Clear();
                return false;
            }
            out[i] = Scalar(value);
        }
    }
    return true;
}
%}

%define VE_GLM_PYTHON_VECTOR(TYPE, N)
%typemap(in) TYPE
{
    if (!VeGlmFromPython<TYPE, N>($input, $1, $descriptor(TYPE*)))
    {
        SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: "
                                            "a TYPE or a sequence of N numbers is expected");
    }
}
%typemap(in) const TYPE& (TYPE temp)
{
    if (!VeGlmFromPython<TYPE, N>($input, temp, $descriptor(TYPE*)))
    {
        SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: "
                                            "a TYPE or a sequence of N numbers is expected");
    }
    $1 = &temp;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) TYPE, const TYPE&
{
    TYPE probe;
    $1 = VeGlmFromPython<TYPE, N>($input, probe, $descriptor(TYPE*)) ? 1 : 0;
}
%extend TYPE
{
%pythoncode %{
    def __len__(self):
        return N

    def __getitem__(self, index):
        return tuple(self)[index]

    def __iter__(self):
        return iter(tuple(getattr(self, name) for name in "xyzw"[:N]))

    def __eq__(self, other):
        try:
            return len(other) == N and tuple(self) == tuple(other)
        except TypeError:
            return NotImplemented

    def __hash__(self):
        return hash(tuple(self))

    def __repr__(self):
        return "TYPE" + repr(tuple(self))
%}
}
%enddef

VE_GLM_PYTHON_VECTOR(glm::vec2, 2)
VE_GLM_PYTHON_VECTOR(glm::vec3, 3)
VE_GLM_PYTHON_VECTOR(glm::vec4, 4)
VE_GLM_PYTHON_VECTOR(glm::dvec3, 3)
VE_GLM_PYTHON_VECTOR(glm::ivec2, 2)
VE_GLM_PYTHON_VECTOR(glm::uvec2, 2)
VE_GLM_PYTHON_VECTOR(glm::ivec3, 3)
VE_GLM_PYTHON_VECTOR(glm::ivec4, 4)
#endif

// The matrix after the vector typemaps, so that Python's columns may be any sequences of
// four numbers.
namespace glm
{
struct mat4
{
    // The identity.
    mat4();
    // `diagonal` on the diagonal and zero elsewhere, as glm's: mat4(1) is the identity,
    // mat4(2) a scale by two.
    explicit mat4(float diagonal);
    // From its four columns.
    mat4(const vec4& column0, const vec4& column1, const vec4& column2, const vec4& column3);
};
} // namespace glm

%extend glm::mat4
{
    // Element of `column` and `row`, 0 to 3 each; 0 outside.
    float Get(int column, int row) const
    {
        return column >= 0 && column < 4 && row >= 0 && row < 4 ? (*$self)[column][row] : 0.0f;
    }
    // Does nothing outside 0 to 3.
    void Set(int column, int row, float value)
    {
        if (column >= 0 && column < 4 && row >= 0 && row < 4)
        {
            (*$self)[column][row] = value;
        }
    }
#if defined(SWIGPYTHON)
%pythoncode %{
    def __len__(self):
        return 4

    def __getitem__(self, column):
        """Column `column` as a vec4 (a copy), so that m[column][row] reads as in glm."""
        if not -4 <= column < 4:
            raise IndexError("mat4 has the columns 0 to 3")
        column %= 4
        return vec4(*(self.Get(column, row) for row in range(4)))
%}
#endif
}

// Pairs and lists of vectors that several folders hand around (boxes, point lists).
%template(Vec3Pair) std::pair<glm::vec3, glm::vec3>;
%template(Vec3Vector) std::vector<glm::vec3>;
