// sources/viewmanipulators: the desktop view manipulators (free flight and the
// project orbit) and the monitor laser; the host reaches the free-flight
// controller through veApplication::GetCameraController.

%{
#include "viewmanipulators/CameraFreeFlightController.h"
#include "viewmanipulators/CameraOrbitController.h"
#include "viewmanipulators/MonitorLaser.h"
%}

%ignore Qe::CameraFreeFlightController::OnEvent;
%ignore Qe::CameraOrbitController::OnEvent;
%include "viewmanipulators/CameraFreeFlightController.h"
%include "viewmanipulators/CameraOrbitController.h"
%include "viewmanipulators/MonitorLaser.h"
