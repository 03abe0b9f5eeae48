// sources/ipc: the local command channel. Scripts drive a running engine through
// NNGDialer (connect until it succeeds, then send requests; the reply lines are printed);
// hosts run the same commands without the socket: CreateIPCCommand with the engine's Core,
// Execute with the argument text and its terminating byte, then the lines drained until
// IsFinished. The listener and the services the commands reach stay inside.
// Launch requests (DDEHandler, from Core::GetDDEHandler): a launcher or the host hands a
// launch text to DDEHandler.ReceiveLaunchText; the engine's frames act on it, and a
// data-sharing link reaches the host's callback once its check is on.

%{
#include "core/Core.h"
#include "ipc/IPCCommand.h"
#include "ipc/NNGDialer.h"
#include "ipc/DDEHandler.h"
%}

%shared_ptr(IPCCommand)
%warnfilter(401) IPCCommand;
%ignore IPCCommand::SetStopFlag;
%ignore CreateIPCCommand;

#if defined(SWIGPYTHON)
// Raw requests and argument bytes: any object with a C-contiguous buffer (bytes,
// bytearray), read for the call only.
%define VE_IPC_BYTES(DATA, COUNT)
%typemap(in) (const char* DATA, size_t COUNT) (Py_buffer view, int viewTaken = 0)
{
    if (PyObject_GetBuffer($input, &view, PyBUF_C_CONTIGUOUS) != 0)
    {
        PyErr_Clear();
        SWIG_exception_fail(SWIG_TypeError, "the bytes must be a C-contiguous buffer, such as bytes");
    }
    viewTaken = 1;
    $1 = ($1_ltype)view.buf;
    $2 = size_t(view.len);
}
%typemap(freearg) (const char* DATA, size_t COUNT)
{
    if (viewTaken$argnum)
    {
        PyBuffer_Release(&view$argnum);
    }
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) (const char* DATA, size_t COUNT)
%{ $1 = PyObject_CheckBuffer($input); %}
%enddef
VE_IPC_BYTES(data, length)
VE_IPC_BYTES(data, size)
#endif

%include "ipc/IPCCommand.h"
%include "ipc/NNGDialer.h"

// Made by the engine over its launch services.
%ignore DDEHandler::DDEHandler;
%include "ipc/DDEHandler.h"

%rename(CreateIPCCommand) CreateIPCCommandForCore;
%inline %{
// The command of the code for the engine's Core; None for a code outside 0 to 13 or an
// engine without a window (it has no commands to reach).
std::shared_ptr<IPCCommand> CreateIPCCommandForCore(uint32_t code, Core* core)
{
    IPCServices* services = core ? core->GetIPCServices() : nullptr;
    return services ? CreateIPCCommand(code, services) : nullptr;
}
%}
