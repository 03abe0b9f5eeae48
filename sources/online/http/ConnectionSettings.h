#pragma once
#include "common/VeApi.h"
#include <cstdint>
#include <string>
#include <utility>

namespace WebUtils
{
// How every connection of the HTTP service behaves; copied into each connection.
struct VE_API ConnectionSettings
{
    // Arguments in the order the scripts' binding has always used, each optional.
    ConnectionSettings(uint32_t connectTimeout = 5, uint32_t timeout = 20, bool dumpRequest = true,
                       bool enableCompression = true, int maxConnections = 1,
                       bool doRedirect = true, std::string userAgent = "Veltrin")
        : m_timeout(timeout), m_doRedirect(doRedirect), m_connectTimeout(connectTimeout),
          m_maxConnections(maxConnections), m_userAgent(std::move(userAgent)),
          m_enableCompression(enableCompression), m_dumpRequest(dumpRequest)
    {
    }

    // Seconds without a single received header or body byte (or a sent body byte)
    // after which a transfer is aborted; 0 disables the watchdog.
    uint32_t m_timeout;
    bool m_doRedirect;
    // Bytes a second that a transfer must move on average (received and sent) over each
    // period of m_minimumRateSeconds; a slower one is aborted as inactive, so that a server
    // that drips its answer a byte at a time cannot hold a caller for ever. 0: no minimum.
    uint32_t m_minimumRate = 8;
    uint32_t m_minimumRateSeconds = 60;
    // Seconds allowed for establishing the connection.
    uint32_t m_connectTimeout;
    // Not used by the service: its worker count is the argument of Service::Init.
    int m_maxConnections;
    // Sent as "User-Agent" with every request.
    std::string m_userAgent;
    // Offer every content encoding libcurl can decode.
    bool m_enableCompression;
    // Not read by anything.
    bool m_dumpRequest;
    // A file of PEM certificates whose authorities are trusted in place of the
    // system's (a test's own authority); empty: the system's. Verification itself
    // is never switched off.
    std::string m_caFile;
};
} // namespace WebUtils
