#include "veapplication/ToolModules.h"

#include "toolchain/tools/blockselectortool/BlockSelectorTool.h"
#include "toolchain/tools/cameratool/CameraTool.h"
#include "toolchain/tools/coordinatetool/CoordinateTool.h"
#include "toolchain/tools/countingtool/CountingTool.h"
#include "toolchain/tools/cutplanetool/CutPlaneTool.h"
#include "toolchain/tools/decoratortool/DecoratorTool.h"
#include "toolchain/tools/drawingtool/DrawingTool.h"
#include "toolchain/tools/dronedirectortool/DroneDirectorTool.h"
#include "toolchain/tools/dvidslicetool/DVIDSliceTool.h"
#include "toolchain/tools/exercisecreatortool/ExerciseCreatorTool.h"
#include "toolchain/tools/keyframetool/KeyFrameTool.h"
#include "toolchain/tools/labeltool/LabelTool.h"
#include "toolchain/tools/locomotion/Locomotion.h"
#include "toolchain/tools/measuringtool/MeasuringTool.h"
#include "toolchain/tools/meshcorrectortool/MeshCorrectorTool.h"
#include "toolchain/tools/meshreviewtool/MeshReviewTool.h"
#include "toolchain/tools/meshselectortool/MeshSelectorTool.h"
#include "toolchain/tools/multiplayertool/MultiplayerTool.h"
#include "toolchain/tools/multivariatetool/MultivariateDataTool.h"
#include "toolchain/tools/narratortool/NarratorTool.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerTool.h"
#include "toolchain/tools/pointtracertool/PointTracerTool.h"
#include "toolchain/tools/proofreadtool/ProofreadTool.h"
#include "toolchain/tools/raycastertool/RayCasterTool.h"
#include "toolchain/tools/roitool/RoiTool.h"
#include "toolchain/tools/swctool/SWCTool.h"
#include "toolchain/tools/transformationtool/TransformationToolRegistration.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderTool.h"

void RegisterToolModules()
{
    RegisterCoordinateTool();
    RegisterCountingTool();
    RegisterCutPlaneTool();
    RegisterDrawingTool();
    RegisterDecoratorTool();
    RegisterSWCTool();
    RegisterTransformationTool();
    RegisterLocomotion();
    RegisterRoiTool();
    RegisterNarratorTool();
    RegisterMultiplayerTool();
    RegisterVoiceRecorderTool();
    RegisterMeasuringTool();
    RegisterLabelTool();
    RegisterMeshSelectorTool();
    RegisterMeshReviewTool();
    RegisterExerciseCreatorTool();
    RegisterDroneDirectorTool();
    RegisterCameraTool();
    RegisterKeyFrameTool();
    RegisterBlockSelectorTool();
    RegisterDVIDSliceTool();
    RegisterMeshCorrectorTool();
    RegisterProofreadTool();
    RegisterMultivariateDataTool();
    RegisterRayCasterTool();
    RegisterPointTracerTool();
    RegisterOnionTrackerTool();
}
