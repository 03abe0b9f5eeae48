// sources/qeframework/qeassert: the engine's dialogs. A host shows them in its own
// user interface by installing a message-box handler (a director it subclasses);
// without one a box is written to standard error and answered at once. The texts
// the host passes are shown as they stand: they are never used as formats.

%{
#include "platform/MessageBox.h"
#include "qeframework/qeassert/VeAssert.h"

#include <memory>
#include <mutex>

// The host's handler object, shared with the engine's handler function.
class MessageBoxHandler
{
public:
    virtual ~MessageBoxHandler() = default;
    // The answer to the box: IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7, or 0 when closed.
    virtual int Show(const std::string& text, const std::string& caption, unsigned type,
                     const std::vector<std::string>& buttonCaptions)
    {
        (void)text;
        (void)caption;
        return Platform::DefaultMessageBoxAnswer(type);
    }
};

static void InstallMessageBoxHandler(MessageBoxHandler* handler)
{
    if (handler == nullptr)
    {
        Platform::SetMessageBoxHandler(Platform::MessageBoxHandler());
        return;
    }
    Platform::SetMessageBoxHandler([handler](const Platform::MessageBoxRequest& request) {
        return handler->Show(request.text, request.caption, request.type, request.buttonCaptions);
    });
}

static int AssertMessageText(const char* file, int line, const char* expression, const char* text)
{
    return AssertMessage(file, line, expression, "%s", text);
}
static int AskText(const std::vector<std::string>& options, const char* text)
{
    return Ask(options, "%s", text);
}
static void ErrorMessageText(const char* text)
{
    ErrorMessage("%s", text);
}
static void NotificationMessageText(const char* text)
{
    NotificationMessage("%s", text);
}
%}

%feature("director") MessageBoxHandler;
// What the host's Show raises is reported and the box counts as closed (0).
#if defined(SWIGCSHARP)
%typemap(csdirectorout) int MessageBoxHandler::Show
    "((global::System.Func<int>)(() => { try { return $cscall; } catch (global::System.Exception e) { global::System.Console.Error.WriteLine(e); return 0; } }))()"
#elif defined(SWIGPYTHON)
%feature("director:except") MessageBoxHandler::Show
{
    if ($error != nullptr)
    {
        PyErr_WriteUnraisable(swig_get_self());
        return 0;
    }
}
#endif
class MessageBoxHandler
{
public:
    virtual ~MessageBoxHandler();
    virtual int Show(const std::string& text, const std::string& caption, unsigned type,
                     const std::vector<std::string>& buttonCaptions);
};

#if defined(SWIGPYTHON)
// The module holds the installed handler, so that it lives while the engine may call it.
%pythonappend InstallMessageBoxHandler %{
    global _installed_message_box_handler
    _installed_message_box_handler = handler
%}
%pythoncode %{
_installed_message_box_handler = None

def _remove_message_box_handler_at_exit():
    InstallMessageBoxHandler(None)

_atexit.register(_remove_message_box_handler_at_exit)
%}
#elif defined(SWIGCSHARP)
%typemap(csin, pre="    s_installedMessageBoxHandler = $csinput;") MessageBoxHandler* handler "MessageBoxHandler.getCPtr($csinput)"
%pragma(csharp) modulecode=%{
  internal static MessageBoxHandler s_installedMessageBoxHandler;
%}
#endif
// Installs the host's handler; null restores the default (standard error).
void InstallMessageBoxHandler(MessageBoxHandler* handler);

// 0 Debug, 1 Ignore, 2 Continue.
%rename(AssertMessage) AssertMessageText;
int AssertMessageText(const char* file, int line, const char* expression, const char* text);
// The index of the chosen option, or -1.
%rename(Ask) AskText;
int AskText(const std::vector<std::string>& options, const char* text);
%rename(ErrorMessage) ErrorMessageText;
void ErrorMessageText(const char* text);
%rename(NotificationMessage) NotificationMessageText;
void NotificationMessageText(const char* text);

int MessageBoxWithButtons(void* owner, const char* text, const char* caption, unsigned type,
                          const std::vector<std::string>& captions);
std::vector<std::string> GetButtonCaptions();
