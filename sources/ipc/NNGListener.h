#pragma once
#include "common/VeApi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

class IPCServices;

// The engine's end of the local command channel: an nng pair socket "Veltrin" in the user's
// runtime folder (mode 0600), served by a thread of its own, one request at a time. A
// request is a little-endian 32-bit command code, the argument text and a zero byte; every
// reply line leaves as its text and a zero byte, at most one each 10 ms, and each request
// ends with the marker 0x09 0x00. A peer whose user id is not the engine's gets nothing run.
// The code kLaunchTextCode carries a launch text (a desktop launcher's access code or
// data-sharing link) for DDEHandler::ReceiveLaunchText in place of a command.
class VE_API NNGListener
{
public:
    // The largest request taken (code, text and zero); a longer one gets the end marker alone.
    static constexpr size_t kMaxRequestBytes = size_t(1) << 20;
    // Beyond the commands' codes: the request's text is a launch text, answered with
    // "Launch request recorded." or "Launch request ignored.".
    static constexpr uint32_t kLaunchTextCode = 100;

    // Starts listening; a failure is logged and leaves the listener idle for good.
    explicit NNGListener(IPCServices* core);
    // Returns within one receive time-out (100 ms); a running command is let go of, its
    // tasks keep it alive until they end.
    ~NNGListener();
    NNGListener(const NNGListener&) = delete;
    NNGListener& operator=(const NNGListener&) = delete;

    bool IsListening() const { return m_thread.joinable(); }

private:
    void ListenLoop();
    void Serve(const char* bytes, size_t size);
    void Send(const char* bytes, size_t size);

    IPCServices* m_core;
    uint32_t m_socket = 0; // nng's socket id; 0 when none was opened
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
