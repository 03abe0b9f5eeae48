#pragma once
// What the room directory relay and the session server's status report share: the
// directory's base URL and the blocking request the relay makes.
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"

#include <chrono>
#include <optional>
#include <string>

namespace RoomDirectory
{
// The longest a caller waits for an answer of the directory.
constexpr std::chrono::seconds kCallLimit{10};
// The largest answer body read.
constexpr uint64_t kMaxAnswerBytes = 1u << 20;
// The longest text taken from an answer's member.
constexpr size_t kMaxTextBytes = 256;

// The directory's base URL without its trailing slash, or nothing (with a warning)
// when the settings hold none that may be used.
std::optional<std::string> BaseUrl();

// The URL of an endpoint: the base, "serverApp", the endpoint and the segments, each
// percent-encoded and followed by "/"; nothing when there is no base.
std::optional<std::string> EndpointUrl(const std::string& endpoint,
                                       std::initializer_list<std::string> segments = {});

// Sends the request and waits until its completion callback has run or kCallLimit has
// passed (the request is then cancelled): the answer when its status was 200, else null.
WebUtils::UrlResponsePtr Call(WebUtils::UrlRequest request);

// The JSON body of the status report: {"Processor hash":"...","User count":n} and a line feed.
std::string StatusReportBody(int userCount);
// Queues the status report without waiting for its answer; nothing without a base URL.
void SendStatusReport(int userCount);
} // namespace RoomDirectory
