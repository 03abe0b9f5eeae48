// sources/configsettings: the configuration store (static). The change callback
// is a std::function; the host makes one from its callback object with
// MakeVoidFunction (a null reference raises
// "std::function< void () > const & type is null").

%{
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
%}

#if defined(SWIGPYTHON)
// The store keeps its function, and with it the host's callback object.
%pythonappend ConfigManager::SetVariableChangedCallback %{
    ConfigManager._callback = callback
%}
#endif

// The stores themselves are reached through the typed getters and setters.
%ignore ConfigManager::m_variables;
%ignore ConfigManager::m_loaded;
%ignore ConfigManager::m_constants;
%ignore ConfigManager::m_variableChangedCallback;
%include "configsettings/ConfigManager.h"

// Where the store keeps its files; the resource reader is the engine's own.
%ignore ConfigFiles::SetResourceReader;
%ignore ConfigFiles::ReadResource;
%ignore ConfigFiles::FolderReader;
%ignore ConfigFiles::ReadFile;
%include "configsettings/ConfigFiles.h"
