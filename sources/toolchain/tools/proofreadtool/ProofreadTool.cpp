#include "toolchain/tools/proofreadtool/ProofreadTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/proofreadtool/ProofreadToolLogic.h"
#include "toolchain/tools/proofreadtool/ProofreadToolScene.h"

void RegisterProofreadTool()
{
    ToolchainClassRegistry::Register<ProofreadToolLogic>("ProofreadToolLogic");
    ToolchainClassRegistry::Register<ProofreadToolScene>("ProofreadToolScene");
}
