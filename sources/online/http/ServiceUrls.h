#pragma once
#include "common/Result.h"
#include "common/VeApi.h"

#include <string>

namespace WebUtils
{
// The base URLs of the back-end services, one table in the settings: the string
// setting "serviceBaseUrls" holds a JSON object of service name to base URL, written
// without its trailing slash ({"login": "https://...", "usage": ..., "version": ...}).
// A base URL must use https; plain http is taken only for a loopback host (a test's
// server). requireHttps refuses plain http even there, for services whose requests
// carry a secret in the URL.
VE_API Ve::Result<std::string> GetServiceBaseUrl(const std::string& service,
                                                 bool requireHttps = false);

// The same check on one URL: https, or http to a loopback host unless requireHttps.
VE_API Ve::Status CheckServiceUrl(const std::string& url, bool requireHttps = false);
} // namespace WebUtils
