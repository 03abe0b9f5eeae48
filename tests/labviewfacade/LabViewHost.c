#include "labviewfacade/LabViewHost.h"

#include "labviewfacade/LabViewFacade.h"

#include <dlfcn.h>
#include <string.h>

// Each pointer is typed after the declaration in the facade's header, so a changed
// signature fails to compile here, as it would break the LabVIEW program's call.
#define LABVIEW_LOOKUP(field, symbol)                                                              \
    do                                                                                             \
    {                                                                                              \
        __typeof__(&symbol) f = (__typeof__(&symbol))dlsym(host->library, #symbol);                \
        host->field = f;                                                                           \
        if (!f)                                                                                    \
        {                                                                                          \
            ++absent;                                                                              \
            if (missing && (int)(strlen(missing) + strlen(#symbol) + 2) < missingSize)             \
            {                                                                                      \
                strcat(missing, #symbol);                                                          \
                strcat(missing, ",");                                                              \
            }                                                                                      \
        }                                                                                          \
    } while (0)

int LabViewHost_Load(LabViewHost* host, const char* libraryPath, char* missing, int missingSize)
{
    memset(host, 0, sizeof(*host));
    if (missing && missingSize > 0)
        missing[0] = '\0';
    host->library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (!host->library)
        return -1;
    int absent = 0;
    LABVIEW_LOOKUP(Init, LabViewFacade_Init);
    LABVIEW_LOOKUP(Update, LabViewFacade_Update);
    LABVIEW_LOOKUP(Terminate, LabViewFacade_Terminate);
    LABVIEW_LOOKUP(IsGoingToClose, LabViewFacade_IsGoingToClose);
    LABVIEW_LOOKUP(ToForeground, LabViewFacade_ToForeground);
    LABVIEW_LOOKUP(ToBackground, LabViewFacade_ToBackground);
    LABVIEW_LOOKUP(OpenProject, LabViewFacade_OpenProject);
    LABVIEW_LOOKUP(CreateProject, LabViewFacade_CreateProject);
    LABVIEW_LOOKUP(SetCrosshair, LabViewFacade_SetCrosshair);
    LABVIEW_LOOKUP(GetCrosshairPositionX, LabViewFacade_GetCrosshairPositionX);
    LABVIEW_LOOKUP(GetCrosshairPositionY, LabViewFacade_GetCrosshairPositionY);
    LABVIEW_LOOKUP(GetCrosshairPositionZ, LabViewFacade_GetCrosshairPositionZ);
    LABVIEW_LOOKUP(SetROI, LabViewFacade_SetROI);
    return absent;
}

void LabViewHost_Unload(LabViewHost* host)
{
    if (host->library)
        dlclose(host->library);
    memset(host, 0, sizeof(*host));
}
