// sources/qeframework/qevr: the VR back ends behind one interface (the plain desktop
// view, the red/cyan anaglyph, OpenVR and Oculus headsets through their runtimes), their
// tracked devices and the listener of controller events, which a host may implement.

%{
#include "qeframework/qevr/ControllerModels.h"
#include "qeframework/qevr/EyeRenderInfo.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/IControllerListener.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/ScreenBufferSizes.h"
#include "qeframework/qevr/desktopvr/AnaglyphVR.h"
#include "qeframework/qevr/desktopvr/DesktopController.h"
#include "qeframework/qevr/desktopvr/DesktopVRBase.h"
#include "qeframework/qevr/desktopvr/NullVR.h"
#include "qeframework/qevr/oculusvr/OculusController.h"
#include "qeframework/qevr/oculusvr/OculusVR.h"
#include "qeframework/qevr/vivevr/ViveController.h"
#include "qeframework/qevr/vivevr/ViveVR.h"
%}

%include "qeframework/qevr/ScreenBufferSizes.h"

// The tangents are an array: the host reads and writes them one by one.
%ignore Qe::VR::EyeRenderInfo::m_tangents;
%extend Qe::VR::EyeRenderInfo {
    float GetTangent(int index) const
    {
        return index >= 0 && index < 4 ? $self->m_tangents[index] : 0.0f;
    }
    void SetTangent(int index, float value)
    {
        if (index >= 0 && index < 4)
            $self->m_tangents[index] = value;
    }
}
%include "qeframework/qevr/EyeRenderInfo.h"

%shared_ptr(Qe::VR::IController)
%shared_ptr(Qe::VR::DesktopController)
%shared_ptr(Qe::VR::ViveController)
%shared_ptr(Qe::VR::WindowsMRController)
%shared_ptr(Qe::VR::ViveTrackedDevice)
%shared_ptr(Qe::VR::OculusController)
%include "qeframework/qevr/IController.h"
%template(ControllerList) std::vector<std::shared_ptr<Qe::VR::IController> >;

%feature("director") Qe::VR::IControllerListener;
VE_DIRECTOR_METHOD_CATCHES(Qe::VR::IControllerListener::OnButtonPress)
VE_DIRECTOR_METHOD_CATCHES(Qe::VR::IControllerListener::OnButtonUnpress)
VE_DIRECTOR_METHOD_CATCHES(Qe::VR::IControllerListener::OnButtonTouch)
VE_DIRECTOR_METHOD_CATCHES(Qe::VR::IControllerListener::OnButtonUntouch)
VE_DIRECTOR_METHOD_CATCHES(Qe::VR::IControllerListener::OnControllersChanged)
%include "qeframework/qevr/IControllerListener.h"

%include "qeframework/qevr/ControllerModels.h"

%shared_ptr(Qe::VR::IVR)
%shared_ptr(Qe::VR::DesktopVRBase)
%shared_ptr(Qe::VR::NullVR)
%shared_ptr(Qe::VR::AnaglyphVR)
%shared_ptr(Qe::VR::ViveVR)
%shared_ptr(Qe::VR::OculusVR)
%include "qeframework/qevr/IVR.h"

// The off-screen target is the engine's own.
%ignore Qe::VR::DesktopVRBase::GetFramebuffer;
%include "qeframework/qevr/desktopvr/DesktopController.h"
%include "qeframework/qevr/desktopvr/DesktopVRBase.h"
%include "qeframework/qevr/desktopvr/NullVR.h"
%include "qeframework/qevr/desktopvr/AnaglyphVR.h"

// The runtimes are reached through the platform layers, not by hosts: controllers are
// made by their back ends, and the initialisation with an error text serves the
// device selector.
%ignore Qe::VR::ViveController::ViveController;
%ignore Qe::VR::WindowsMRController::WindowsMRController;
%ignore Qe::VR::OculusController::OculusController;
%ignore Qe::VR::OculusController::SetInputState;
%ignore Qe::VR::ViveVR::Init(int32_t, int32_t, std::string&);
%include "qeframework/qevr/vivevr/ViveController.h"
%include "qeframework/qevr/vivevr/ViveVR.h"
%include "qeframework/qevr/oculusvr/OculusController.h"
%include "qeframework/qevr/oculusvr/OculusVR.h"
