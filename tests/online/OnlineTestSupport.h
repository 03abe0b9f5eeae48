#pragma once
// What the tests of the log-in and the version check share: one HTTPS peer with a
// test authority and the HTTP service trusting it, made once per test program, and a
// sandboxed home and settings store per test.
#include "configsettings/ConfigManager.h"
#include "online/http/HttpTestUtil.h"
#include "online/http/HttpsPeer.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/value.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace OnlineTest
{
inline VeTest::TempDir& PeerFolder()
{
    static VeTest::TempDir folder;
    return folder;
}

// The peer on 127.0.0.1, and the process-wide HTTP service started with its authority.
inline HttpTest::HttpsPeer& Peer()
{
    static HttpTest::HttpsPeer peer(PeerFolder().Path());
    static std::once_flag started;
    std::call_once(started,
                   []
                   {
                       WebUtils::ConnectionSettings settings;
                       settings.m_connectTimeout = 10;
                       settings.m_timeout = 20;
                       settings.m_caFile = peer.CaFile().string();
                       WebUtils::Service::GetInstance().Init(2, settings);
                   });
    return peer;
}

// The settings' service table with one entry.
inline void SetService(const std::string& name, const std::string& base)
{
    Json::Value table(Json::objectValue);
    table[name] = base;
    ConfigManager::SetStringVariable("serviceBaseUrls",
                                     Json::writeString(Json::StreamWriterBuilder(), table));
}

// A home folder and a settings store of the test's own.
class Sandboxed : public ::testing::Test
{
protected:
    // Made before the sandbox: the peer's folder outlives every test.
    bool m_peerReady = Peer().Ready();
    VeTest::EngineSandbox m_home{std::filesystem::path()};
    VeTest::ConfigSandbox m_config;
    VeTest::LogCapture m_log;
};
} // namespace OnlineTest
