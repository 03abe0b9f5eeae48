// sources/online: the user's log-in (UserAuthenticator, reached through
// Core::GetUserAuthenticator) and the check for a newer version (VersionChecker, from
// veApplication::GetVersionChecker). Every log-in blocks its caller until the answer
// has been handled. LegacyDatabaseImporter: constructing one runs the one-time import of
// the older application's local card database (the engine does it at start).

%{
#include "online/UserAuthenticator.h"
#include "online/VersionChecker.h"
#include "online/LegacyDatabaseImporter.h"
%}

#if defined(SWIGPYTHON)
// The records become classes of the module: their names say whose they are.
%rename(UserAuthenticatorAWSCredentials) UserAuthenticator::AWSCredentials;
%rename(UserAuthenticatorUserCredentials) UserAuthenticator::UserCredentials;
%rename(UserAuthenticatorLoginFields) UserAuthenticator::LoginFields;
#endif

%include "online/UserAuthenticator.h"

// The state its requests share is internal.
%ignore VersionChecker::State;
%include "online/VersionChecker.h"

%include "online/LegacyDatabaseImporter.h"
