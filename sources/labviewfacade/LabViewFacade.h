#pragma once
// The C entry points a LabVIEW program calls after loading libVeltrin.so: one
// process-wide execution driver in manual mode, driven from the thread that called
// LabViewFacade_Init. Plain C types only (zero-terminated narrow UTF-8 strings, 32-bit
// integers, booleans); a null string is taken as no request.
#include "common/VeApi.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    // Opens the decorated engine window and starts the engine on the calling thread; nothing
    // while started already.
    VE_API void LabViewFacade_Init(void);
    // One frame.
    VE_API void LabViewFacade_Update(void);
    // Stops the engine and closes its window; LabViewFacade_Init may start it again.
    VE_API void LabViewFacade_Terminate(void);
    // The user closed the window.
    VE_API bool LabViewFacade_IsGoingToClose(void);
    VE_API void LabViewFacade_ToForeground(void);
    VE_API void LabViewFacade_ToBackground(void);

    // Asks for the project file at path to be opened; it opens during a later frame.
    VE_API void LabViewFacade_OpenProject(const char* path);
    // Converts the image series of referenceFile into the new project folder/name (frames
    // run meanwhile) and enters it in the project library; false when the input type is not
    // supported, the project cannot be made or the conversion fails.
    VE_API bool LabViewFacade_CreateProject(const char* name, const char* folder,
                                            const char* referenceFile, bool stackPerFile);

    // The crosshair of the bound volume project, at a voxel (x, y, z) from the volume's
    // corner; the getters truncate towards zero and give 0 without a volume project.
    VE_API void LabViewFacade_SetCrosshair(int32_t x, int32_t y, int32_t z, bool visible);
    VE_API int32_t LabViewFacade_GetCrosshairPositionX(void);
    VE_API int32_t LabViewFacade_GetCrosshairPositionY(void);
    VE_API int32_t LabViewFacade_GetCrosshairPositionZ(void);
    // The region of interest of the bound volume project between two voxel corners, given
    // in either order.
    VE_API void LabViewFacade_SetROI(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2,
                                     int32_t z2);

#ifdef __cplusplus
}
#endif
