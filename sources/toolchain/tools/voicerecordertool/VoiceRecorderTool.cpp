#include "toolchain/tools/voicerecordertool/VoiceRecorderTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolLogic.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolMenuHandler.h"

void RegisterVoiceRecorderTool()
{
    ToolchainClassRegistry::Register<VoiceRecorderToolLogic>("VoiceRecorderToolLogic");
    ToolchainClassRegistry::Register<VoiceRecorderToolMenuHandler>("VoiceRecorderToolMenuHandler");
}
