#pragma once
#include "common/VeApi.h"
#include "datalibraries/ScriptLibraryBase.h"

#include <string>

// The Python scripts (".py" files) of the folder "pythonScripts" below the program-data
// root, in the order of "pythonScripts/PythonScriptRecords.bin". A script's file is found
// by its name: "pythonScripts/<name>.py". Names may repeat (AddScript appends); every
// operation acts on the first record of a name.
class VE_API PythonScriptLibrary : public ScriptLibraryBase
{
public:
    PythonScriptLibrary();

    // Appends a record; no script file is made. False for a name or path that could
    // leave the folder.
    bool AddScript(const std::string& name, const std::string& path);
};
