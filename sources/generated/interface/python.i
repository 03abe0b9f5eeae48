// sources/python: the embedded interpreter's functions, offered to the host and,
// under the same names, to Python. In Python the arrays are NumPy arrays; an
// array that cannot become a raster raises TypeError or ValueError.

%{
#include "python/EmbeddedPython.h"
#include "python/NumpyRaster.h"
%}

#if defined(SWIGPYTHON)
%exception Dorvask::GetRasterFromNumpyArray
{
    try
    {
        $action
    }
    catch (const std::exception& e)
    {
        SWIG_exception(SWIG_RuntimeError, e.what());
    }
    if (PyErr_Occurred())
    {
        SWIG_fail;
    }
}
#endif

%ignore Dorvask::GetLoggerCapture;
%include "python/EmbeddedPython.h"
%include "python/NumpyRaster.h"
