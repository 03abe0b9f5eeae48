// sources/aws: the signed-in user's cloud machines (EC2Handler, from
// Core::GetEC2Handler), remote commands (SSMHandler, from Core::GetSSMHandler) and
// private cloud storage (S3Handler, from Core::GetS3Handler, with its queue of
// S3TransferTask).
// Every call blocks its caller until the service answered. The cloud layer's
// credentials stay inside the engine.

%{
#include "aws/EC2Handler.h"
#include "aws/S3Handler.h"
#include "aws/SSMHandler.h"
%}

%ignore CloudApi::Credentials;
%ignore CloudApi::Outcome;
%ignore CloudApi::LastRolePiece;
%ignore CloudApi::UriEncode;
%ignore CloudApi::CanonicalQuery;
%ignore CloudApi::HexSha256;
%ignore CloudApi::SignRequest;
%ignore CloudApi::SetSigningTime;
%ignore CloudApi::Send;
%ignore CloudApi::ReadErrorAnswer;

#if defined(SWIGPYTHON)
%rename(EC2HandlerInstanceDetails) EC2Handler::InstanceDetails;
#endif

%include "aws/EC2Handler.h"
%template(InstanceDetailsList) std::vector<EC2Handler::InstanceDetails>;
%include "aws/SSMHandler.h"
// Sizes are 64-bit in both hosts (int64_t is long here, which SWIG takes as 32 bits).
%template(StringToSizeMap) std::map<std::string, long long>;
// The task's paths travel as text (the path typemaps serve arguments and results, not
// members).
%ignore S3TransferTask::sourcePath;
%ignore S3TransferTask::destinationPath;
%extend S3TransferTask {
    std::string GetSourcePath() const { return $self->sourcePath.string(); }
    std::string GetDestinationPath() const { return $self->destinationPath.string(); }
}
%include "aws/S3Handler.h"
