#include "online/http/detail/CurlInstance.h"

#include "logging/Print.h"

#include <curl/curl.h>

#include <mutex>

namespace
{
// Function-local so that the state outlives every static that holds a reference
// (it is finished before the first holder's construction is).
struct GlobalCurlState
{
    std::mutex mutex;
    int count = 0;
    bool initialised = false;
};

GlobalCurlState& State()
{
    static GlobalCurlState state;
    return state;
}
} // namespace

CurlInstance::CurlInstance()
{
    GlobalCurlState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.count == 0)
    {
        Print(LogLevel::Info, "Initialize Curl");
        if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        {
            VE_LOG_ERROR("Curl initialization failed");
            curl_global_cleanup();
            state.initialised = false;
            return;
        }
        state.initialised = true;
    }
    ++state.count;
    m_counted = true;
}

CurlInstance::~CurlInstance()
{
    GlobalCurlState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!m_counted || !state.initialised)
        return;
    if (--state.count == 0)
    {
        Print(LogLevel::Info, "Destroy Curl");
        curl_global_cleanup();
        state.initialised = false;
    }
}

bool CurlInstance::IsInitialised()
{
    GlobalCurlState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.initialised;
}

int CurlInstance::Count()
{
    GlobalCurlState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.count;
}
