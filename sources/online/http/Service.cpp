#include "online/http/Service.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <algorithm>
#include <memory>

namespace WebUtils
{
Service& Service::GetInstance()
{
    static Service instance;
    return instance;
}

Service::Service() = default;

Service::~Service()
{
    DropQueue();
    for (const UrlConnectionPtr& connection : m_connections)
        connection->CancelRequest();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stop.store(true);
    }
    m_wakeUp.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void Service::Init(int count, const ConnectionSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!m_workers.empty())
    {
        // The workers own their connections by index: a second pool cannot be
        // added under them.
        VE_LOG_WARNING("The HTTP service is already running");
        return;
    }
    m_stop.store(false);
    m_settings = settings;
    m_count = std::max(count, 0);
    m_busy.assign(static_cast<size_t>(m_count), 0);
    for (int i = 0; i < m_count; ++i)
        m_connections.push_back(std::make_shared<UrlConnection>(settings));
    for (size_t i = 0; i < static_cast<size_t>(m_count); ++i)
        m_workers.emplace_back([this, i] { WorkerLoop(i); });
}

UrlResponsePtr Service::AddRequest(UrlRequest request, Qe::FileHandle target,
                                   CustomPayloadPtr payload)
{
    UrlResponsePtr response;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (target.Valid())
            response = std::make_shared<UrlResponse>(std::move(target));
        else
            response = std::make_shared<UrlResponse>(
                Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), std::filesystem::path()));
        // Nothing runs once the service stops: the caller learns so from the response.
        if (m_stop.load())
        {
            response->SetDropped();
            return response;
        }
        m_queue.push_back({std::move(request), response, std::move(payload)});
    }
    m_wakeUp.notify_one();
    return response;
}

UrlResponsePtr Service::AddRequestAndWait(UrlRequest request, std::chrono::milliseconds step,
                                          Qe::FileHandle target)
{
    return AddRequestAndWatch(std::move(request), step, {}, std::move(target));
}

UrlResponsePtr Service::AddRequestAndWatch(UrlRequest request, std::chrono::milliseconds step,
                                           const std::function<void()>& whileWaiting,
                                           Qe::FileHandle target)
{
    // The last look, whichever way the wait ends.
    struct LastLook
    {
        const std::function<void()>& look;
        ~LastLook()
        {
            if (look)
                look();
        }
    } last{whileWaiting};
    if (GetWorkerCount() == 0)
    {
        VE_LOG_WARNING("The HTTP service is not running: the request was not sent");
        return nullptr;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    request.SetOnFinished(
        [done, previous = request.GetOnFinished()](UrlResponsePtr response)
        {
            if (previous)
                previous(response);
            done->store(true);
        });
    const UrlResponsePtr response = AddRequest(request, std::move(target));
    const auto limit = GetWaitLimit();
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done->load())
    {
        if (response->GetState() == UrlResponse::RUNNING)
            deadline = std::chrono::steady_clock::now() + limit;
        if (response->WasDropped())
        {
            VE_LOG_WARNING("The request was cancelled before it ran");
            return nullptr;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            Cancel(request);
            VE_LOG_WARNING("The request had no answer in time and was cancelled");
            return nullptr;
        }
        std::this_thread::sleep_for(step);
        if (whileWaiting)
            whileWaiting();
    }
    return response;
}

void Service::Cancel(UrlRequest& request)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        const auto queued =
            std::find_if(m_queue.begin(), m_queue.end(),
                         [&](const ResponceRequestBond& bond) { return bond.request == request; });
        if (queued != m_queue.end())
        {
            queued->response->SetDropped();
            m_queue.erase(queued);
        }
    }
    for (const UrlConnectionPtr& connection : m_connections)
    {
        if (connection->CancelRequestIfAttached(request))
            break;
    }
}

void Service::DropQueue()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    for (const ResponceRequestBond& bond : m_queue)
        bond.response->SetDropped();
    m_queue.clear();
}

void Service::CancelAll()
{
    DropQueue();
    for (const UrlConnectionPtr& connection : m_connections)
        connection->CancelRequest();
}

std::chrono::milliseconds Service::GetWaitLimit()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // Without an inactivity limit a transfer may take any time: ten minutes then.
    const uint64_t transferSeconds = m_settings.m_timeout == 0 ? 600 : m_settings.m_timeout;
    return std::chrono::seconds(m_settings.m_connectTimeout + transferSeconds + kWaitMarginSeconds);
}

bool Service::IsStopping() const
{
    return m_stop.load();
}

int Service::GetWorkerCount()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_count;
}

bool Service::Finished()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!m_queue.empty())
        return false;
    if (std::any_of(m_busy.begin(), m_busy.end(), [](char busy) { return busy != 0; }))
        return false;
    return std::none_of(m_connections.begin(), m_connections.end(),
                        [](const UrlConnectionPtr& connection)
                        { return connection->GetState() == UrlConnection::RUNNING; });
}

UrlRequest Service::NewRequest()
{
    std::string token;
    {
        std::lock_guard<std::mutex> lock(m_tokenMutex);
        token = m_token;
    }
    UrlRequest request;
    request.AddHeader("token-authorization", token);
    return request;
}

void Service::SetToken(const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_tokenMutex);
    m_token = token;
}

void Service::OnRequestFinished(const ResponceRequestBond& bond)
{
    if (bond.response)
    {
        Qe::FileHandle body = bond.response->GetBodyFile();
        body.Flush();
    }
    if (const UrlRequest::FinishedCallback onFinished = bond.request.GetOnFinished())
        onFinished(bond.response);
}

void Service::WorkerLoop(size_t index)
{
    UrlConnection& connection = *m_connections[index];
    for (;;)
    {
        ResponceRequestBond bond;
        bool attached = false;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_wakeUp.wait(lock, [this] { return m_stop.load() || !m_queue.empty(); });
            if (m_stop.load())
            {
                for (const ResponceRequestBond& left : m_queue)
                    left.response->SetDropped();
                m_queue.clear();
                return;
            }
            bond = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy[index] = 1;
            // Taking and attaching in one step: a Cancel finds the request either
            // queued or attached, never in between.
            attached = connection.AttachRequest(bond.request, bond.response);
        }
        if (attached)
            connection.RunRequest();
        OnRequestFinished(bond);
        bond = ResponceRequestBond();

        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_busy[index] = 0;
    }
}
} // namespace WebUtils
