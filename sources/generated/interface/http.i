// sources/online/http: the engine's HTTP client. Scripts build requests, hand them
// to the process-wide service and poll the responses they get back (the completion
// callbacks are std::function slots of the engine's own callers and stay in C++).

%{
#include "online/http/ConnectionSettings.h"
#include "online/http/Service.h"
#include "online/http/UrlConnection.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"
%}

%shared_ptr(WebUtils::UrlResponse)
%shared_ptr(WebUtils::UrlConnection)
%shared_ptr(WebUtils::Service::CustomPayload)

%template(StringStringMap) std::map<std::string, std::string>;

%include "online/http/ConnectionSettings.h"

%ignore WebUtils::UrlRequest::SetOnFinished;
%ignore WebUtils::UrlRequest::SetOnProgress;
%ignore WebUtils::UrlRequest::SetOnUploadProgress;
%ignore WebUtils::UrlRequest::SetOnSizeKnown;
%ignore WebUtils::UrlRequest::GetOnFinished;
%ignore WebUtils::UrlRequest::Apply;
%ignore WebUtils::UrlRequest::operator==;
%ignore WebUtils::UrlRequest::operator!=;
%include "online/http/UrlRequest.h"
%extend WebUtils::UrlRequest {
    // Whether two handles denote the same request.
    bool IsSame(const WebUtils::UrlRequest& other) const { return *$self == other; }
}

// The body is read through GetBodyFile or BodyText; the raw pointer and the JSON
// value are the C++ callers' forms.
%ignore WebUtils::UrlResponse::GetJson;
%ignore WebUtils::UrlResponse::GetBody;
%ignore ResponseBodyToString;
%include "online/http/UrlResponse.h"
%extend WebUtils::UrlResponse {
    // The body as text; empty for a body written to disk.
    std::string BodyText() const
    {
        const char* data = nullptr;
        size_t size = 0;
        $self->GetBody(data, size);
        return data ? std::string(data, size) : std::string();
    }
}

%include "online/http/UrlConnection.h"

%ignore WebUtils::Service::Service(const Service&);
%ignore WebUtils::Service::operator=;
%ignore WebUtils::Service::AddRequestAndWatch;
%include "online/http/Service.h"
