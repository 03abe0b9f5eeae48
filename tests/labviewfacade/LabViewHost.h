#pragma once
// What a LabVIEW program does with the library: load it by path, look the facade's
// functions up by their C names and call them through plain C pointers.
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct LabViewHost
    {
        void* library;
        void (*Init)(void);
        void (*Update)(void);
        void (*Terminate)(void);
        bool (*IsGoingToClose)(void);
        void (*ToForeground)(void);
        void (*ToBackground)(void);
        void (*OpenProject)(const char*);
        bool (*CreateProject)(const char*, const char*, const char*, bool);
        void (*SetCrosshair)(int32_t, int32_t, int32_t, bool);
        int32_t (*GetCrosshairPositionX)(void);
        int32_t (*GetCrosshairPositionY)(void);
        int32_t (*GetCrosshairPositionZ)(void);
        void (*SetROI)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    } LabViewHost;

    // Loads the library and fills every function; returns the number of functions not
    // found (-1 when the library does not load). The names found go to missing, comma
    // separated, when it is given.
    int LabViewHost_Load(LabViewHost* host, const char* libraryPath, char* missing,
                         int missingSize);
    void LabViewHost_Unload(LabViewHost* host);

#ifdef __cplusplus
}
#endif
