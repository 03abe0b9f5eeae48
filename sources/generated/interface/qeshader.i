// sources/qeframework/qeshader: linked programs and the process-wide shader cache. The
// host reads a program's uniforms and asks the cache for programs by file names.

%{
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qeshader/ShaderSource.h"
%}

// Programs are built by the cache (or from source text); file handles, output
// parameters and the uniform cursor stay inside.
%ignore Qe::Shader::LoadFromFiles;
%ignore Qe::Shader::LoadComputeFromFile;
%ignore Qe::Shader::CompileStage;
%ignore Qe::Shader::Link;
%ignore Qe::Shader::NextUniform;
%ignore Qe::Shader::BeginUniformIteration;
%include "qeframework/qeshader/Shader.h"
%include "qeframework/qeshader/ShaderCache.h"
