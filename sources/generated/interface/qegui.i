// sources/qeframework/qegui: GUI trees built from GUI documents or by code, laid out by
// rules and drawn; the widgets with their values; the theme colours of the colour
// variables; and the pointer input that drives widgets. Hosts load documents, find parts
// by name, set texts, values and selections, and deliver pointer input.

%{
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/DoubleSlider.h"
#include "qeframework/qegui/Draggable.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiActor.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Histogram.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/MultiSlider.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qegui/Timeline.h"
#include "qeframework/qegui/TriangleMesh.h"
%}

// Widgets listen through their listener parts, which stay inside; hosts deliver input
// with the Deliver functions.
%warnfilter(401, 813) GuiWidget;
%warnfilter(401, 813) Slider;
%warnfilter(401, 813) DoubleSlider;
%warnfilter(401, 813) ScrollWindow;
%warnfilter(401, 813) RadioButton;
%warnfilter(401, 813) Timeline;
%ignore GuiListenerBase;
%ignore GuiCursorListener;
%ignore GuiButtonListener;
%ignore GuiScrollListener;
%ignore *::OnGuiCursor;
%ignore *::OnGuiButton;
%ignore *::OnGuiScroll;
// Hosts assign none of these; SWIG has no form for an assignment operator.
%ignore GuiCursorListener::operator=;
%ignore GuiButtonListener::operator=;
%ignore GuiScrollListener::operator=;
%include "qeframework/qegui/GuiInput.h"

%ignore GuiActor::Update;
%ignore GuiActor::operator=;
%include "qeframework/qegui/GuiActor.h"

// A parent owns its children: an element handed to AddChild (or to a multi-slider as a
// handle) belongs to the tree; removed and cloned elements belong to the caller. C# has no
// DISOWN typemap: there the handed element stops owning its C++ object but stays usable.
#if defined(SWIGCSHARP)
%typemap(cscode) GuiElement %{
  internal static global::System.Runtime.InteropServices.HandleRef swigDisown(GuiElement element) {
    if (element != null)
      element.swigCMemOwn = false;
    return getCPtr(element);
  }
%}
%typemap(csin) GuiElement* child "GuiElement.swigDisown($csinput)"
%typemap(csin) GuiElement* handle "GuiElement.swigDisown($csinput)"
#else
%apply SWIGTYPE* DISOWN { GuiElement* child };
%apply SWIGTYPE* DISOWN { GuiElement* handle };
#endif
%newobject GuiElement::Clone;
%newobject GuiElement::CloneTree;
%newobject GuiElement::RemoveChild;
%newobject GuiElement::RemoveChildByName;
%ignore GuiElement::GuiElement(const GuiElement&);
%ignore GuiElement::ForEachChild;
%ignore GuiElement::ApplyToChild;
%ignore GuiElement::GetLocal2dTransform;
%ignore GuiElement::SetNameAndAction;
%ignore GuiElement::GetActor;
%ignore LayoutRule::Parse;
%include "qeframework/qegui/GuiElement.h"
%template(LayoutRuleVector) std::vector<LayoutRule>;

%include "qeframework/qegui/GuiWidget.h"
%include "qeframework/qegui/Button.h"
%include "qeframework/qegui/Draggable.h"
// std::vector<glm::vec4> is Vec4Vector (projectfileio.i).
%include "qeframework/qegui/Histogram.h"
%include "qeframework/qegui/Slider.h"
%include "qeframework/qegui/DoubleSlider.h"
%include "qeframework/qegui/MultiSlider.h"
%include "qeframework/qegui/ScrollWindow.h"
%include "qeframework/qegui/Label.h"
%ignore Timeline::SetSeekCallback;
%include "qeframework/qegui/Timeline.h"
%ignore TriangleMesh::TriangleMesh(const TriangleMesh&);
%ignore TriangleMesh::AddPass;
%ignore TriangleMesh::GetPass;
%ignore TriangleMesh::SetLevelSource;
// The render passes stay inside the engine (their members are ignored above).
%warnfilter(402) TriangleMesh;
%include "qeframework/qegui/TriangleMesh.h"
%include "qeframework/qegui/RadioButton.h"

%newobject GUILoader::LoadDOC;
%ignore GUILoader::GUILoader;
%ignore GUILoader::RegisterActor;
%ignore GUILoader::FindActor;
%include "qeframework/qegui/GUILoader.h"
