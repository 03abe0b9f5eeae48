// sources/qeframework/qecrypto: SHA-256 fingerprints as lowercase hexadecimal text.

%{
#include "qeframework/qecrypto/SHA256.h"
%}

// The incremental form works on raw buffers; hosts use the functions.
%ignore SHA256;
%ignore sha256(const void*, size_t);
%include "qeframework/qecrypto/SHA256.h"
