#pragma once
#include "common/VeApi.h"

#include <chrono>
#include <string>

// How every BossDB reader of the process reaches the service. The host sets it
// once at start-up, before the first reader is used; the defaults come from the
// build settings VE_BOSSDB_API_ENDPOINT and VE_BOSSDB_ACCESS_TOKEN.
//
// The access token is a credential: it travels only in the "Authorization"
// header and is never written to the log.
struct VE_API BossDBSettings
{
    // HTTPS base URL of the API, ending in "/v1" with no "/" after it.
    std::string apiEndpoint;
    std::string accessToken;
    // Longest wait for one request, time in the HTTP service's queue included;
    // a request still running then is cancelled and counts as failed.
    std::chrono::milliseconds requestTimeLimit{120000};
    // A failed cut-out is asked again after this pause, up to cutoutAttempts
    // attempts in all; then the read fails.
    std::chrono::milliseconds retryPause{5000};
    int cutoutAttempts = 4;

    // The build's defaults.
    static BossDBSettings Default();
    // The settings in force (a copy); safe from any thread.
    static BossDBSettings Get();
    static void Set(const BossDBSettings& settings);
};
