#pragma once
#include "common/VeApi.h"

#include <functional>
#include <string>
#include <vector>

// Modal message boxes. The engine owns no dialog window of its own: a box is
// handed to the installed handler (the host, a test); without one it is written
// to standard error and answered at once as if dismissed, so nothing blocks.
namespace Platform
{
// Box types and answers keep the classic numeric values that callers map.
enum MessageBoxType : unsigned
{
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_SYSTEMMODAL = 0x1000,
};

enum MessageBoxResult : int
{
    IDCLOSED = 0,
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

struct MessageBoxRequest
{
    std::string text;
    std::string caption;
    unsigned type = MB_OK;
    // Labels for the Yes, No and Cancel buttons (in that order) when relabelled.
    std::vector<std::string> buttonCaptions;
    // The text of a check box under the message ("Do not show this again"); none
    // when empty. The handler sets checkBoxTicked when the user ticked it.
    std::string checkBoxText;
    mutable bool checkBoxTicked = false;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Returns the handler that was installed before; an empty handler restores the default.
VE_API MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Whether a handler is installed: without one a box is seen by no one.
VE_API bool HasMessageBoxHandler();

// Shows the box through the handler and returns its answer.
VE_API int ShowMessageBox(const MessageBoxRequest& request);

// The answer the default handler gives: Cancel where the box has one, OK for an
// OK box, and "closed" otherwise.
VE_API int DefaultMessageBoxAnswer(unsigned type);
} // namespace Platform
