#include "foundation/voxels/readers/dvid/DVIDImageSource.h"

#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "online/http/Service.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"
#include "online/http/UrlUtils.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <glm/geometric.hpp>
#include <json/json.h>
#include <mutex>
#include <png.h>
#include <set>
#include <vector>

namespace
{
// Shared by the waiting caller and the completion handler: a caller that gave up
// waiting leaves it to a handler that may still come.
struct Completion
{
    std::mutex mutex;
    std::condition_variable ended;
    bool pending = true;
    bool cancelled = false;
    WebUtils::UrlResponsePtr response;
};
} // namespace

struct DVIDImageSource::State
{
    // Guards the voxel size; held across the one description request.
    mutable std::mutex mutex;
    bool voxelSizeKnown = false;
    glm::dvec3 voxelSize{1.0};

    std::mutex flightMutex;
    std::set<std::shared_ptr<Completion>> inFlight;
    bool cancelled = false;

    // The answer's body, or the reason there is none.
    bool Get(const std::string& url, std::chrono::milliseconds timeLimit, std::string& body,
             std::string& failure);
};

bool DVIDImageSource::State::Get(const std::string& url, std::chrono::milliseconds timeLimit,
                                 std::string& body, std::string& failure)
{
    auto completion = std::make_shared<Completion>();
    {
        std::lock_guard lock(flightMutex);
        if (cancelled)
        {
            failure = "its owner is going";
            return false;
        }
        inFlight.insert(completion);
    }
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(url);
    request.SetOnFinished(
        [completion](WebUtils::UrlResponsePtr response)
        {
            std::lock_guard lock(completion->mutex);
            completion->response = std::move(response);
            completion->pending = false;
            completion->ended.notify_all();
        });
    WebUtils::Service& service = WebUtils::Service::GetInstance();
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    WebUtils::UrlResponsePtr queued = service.AddRequest(request);
    WebUtils::UrlResponsePtr response;
    {
        std::unique_lock lock(completion->mutex);
        if (completion->ended.wait_until(
                lock, deadline, [&] { return !completion->pending || completion->cancelled; }) &&
            !completion->pending)
        {
            response = completion->response ? completion->response : queued;
        }
    }
    bool cancelledNow = false;
    {
        std::lock_guard lock(flightMutex);
        inFlight.erase(completion);
        cancelledNow = cancelled;
    }
    if (!response)
    {
        service.Cancel(request);
        failure = cancelledNow ? "its owner is going"
                               : "no answer within " + std::to_string(timeLimit.count()) + " ms";
        return false;
    }
    if (!response->IsSuccessful() || response->GetResponseCode() != 200)
    {
        failure = response->GetResponseCode() > 0
                      ? "the server answered " + std::to_string(response->GetResponseCode())
                      : std::string("the server cannot be reached");
        return false;
    }
    const char* data = nullptr;
    size_t size = 0;
    response->GetBody(data, size);
    body.assign(data != nullptr ? data : "", data != nullptr ? size : 0);
    return true;
}

namespace
{
std::string Coordinate(const glm::dvec3& p)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%.4f_%.4f_%.4f", p.x, p.y, p.z);
    return text;
}

std::string PathPiece(const std::string& text)
{
    std::string encoded;
    UrlEncode(text, encoded);
    return encoded;
}

// An 8-bit grey image from PNG bytes (colour images are turned grey by libpng), of at
// most maxWidth x maxHeight pixels: the size is checked before anything is allocated,
// as an answer's header may claim any size.
bool DecodePng(const std::string& bytes, uint32_t maxWidth, uint32_t maxHeight,
               std::vector<uint8_t>& pixels, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    {
        return false;
    }
    image.format = PNG_FORMAT_GRAY;
    if (image.width == 0 || image.height == 0 || image.width > maxWidth || image.height > maxHeight)
    {
        png_image_free(&image);
        return false;
    }
    pixels.resize(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), int32_t(image.width), nullptr))
    {
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    return true;
}
} // namespace

DVIDImageSource::DVIDImageSource(DVIDConfig config)
    : m_config(std::move(config)), m_state(std::make_unique<State>())
{
}

DVIDImageSource::~DVIDImageSource() = default;

void DVIDImageSource::CancelAll()
{
    std::lock_guard lock(m_state->flightMutex);
    m_state->cancelled = true;
    for (const std::shared_ptr<Completion>& completion : m_state->inFlight)
    {
        std::lock_guard wait(completion->mutex);
        completion->cancelled = true;
        completion->ended.notify_all();
    }
}

glm::dvec3 DVIDImageSource::GetVoxelSize() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->voxelSize;
}

bool DVIDImageSource::RetrieveArbitraryImage(int width, int height, const glm::ivec3& center,
                                             const glm::dvec3& columnAxis,
                                             const glm::dvec3& rowAxis, uint8_t* buffer, int zoom,
                                             bool /*centerCut*/)
{
    const double step = glm::length(columnAxis);
    const char* refusal = nullptr;
    if (buffer == nullptr || width <= 0 || height <= 0)
    {
        refusal = "no image of that size";
    }
    else if (std::abs(glm::dot(columnAxis, rowAxis)) > 0.0001)
    {
        refusal = "the axes are not perpendicular";
    }
    else if (!(step > 0.0) || std::abs(glm::length(rowAxis) - step) > 0.0001 * step)
    {
        refusal = "the axes are not of one non-zero length";
    }
    else if (zoom != 0)
    {
        refusal = "only full resolution (zoom 0) is asked of DVID";
    }
    if (refusal != nullptr)
    {
        VE_LOG_ERROR("DVID plane not requested: %s.", refusal);
        return false;
    }

    std::string server = m_config.serverAddress;
    while (!server.empty() && server.back() == '/')
    {
        server.pop_back();
    }
    if (server.find("://") == std::string::npos)
    {
        server = "http://" + server;
    }
    const std::string node =
        server + "/api/node/" + PathPiece(m_config.uuid) + "/" + PathPiece(m_config.dataInstance);
    const std::string user = "u=" + PathPiece(m_config.userName);

    std::string body;
    std::string failure;
    glm::dvec3 voxelSize(1.0);
    {
        std::lock_guard lock(m_state->mutex);
        voxelSize = m_state->voxelSize;
        if (!m_state->voxelSizeKnown)
        {
            if (!m_state->Get(node + "/info?" + user, m_config.requestTimeLimit, body, failure))
            {
                VE_LOG_ERROR("DVID instance %s cannot be described: %s.", node.c_str(),
                             failure.c_str());
                return false;
            }
            Json::Value info;
            std::string errors;
            const Json::Value* size = nullptr;
            if (JsonText::Parse(body, info, errors) && info.isObject() &&
                info["Extended"].isObject())
            {
                size = &info["Extended"]["VoxelSize"];
            }
            if (size != nullptr && size->isArray() && size->size() == 3 && (*size)[0].isNumeric() &&
                (*size)[1].isNumeric() && (*size)[2].isNumeric() && (*size)[0].asDouble() > 0 &&
                (*size)[1].asDouble() > 0 && (*size)[2].asDouble() > 0)
            {
                voxelSize =
                    glm::dvec3((*size)[0].asDouble(), (*size)[1].asDouble(), (*size)[2].asDouble());
            }
            else
            {
                VE_LOG_WARNING("DVID instance %s gives no voxel size; voxels count as 1.",
                               node.c_str());
            }
            m_state->voxelSize = voxelSize;
            m_state->voxelSizeKnown = true;
        }
    }

    // The top left pixel, the end of the first row and the end of the first column, in
    // real-world coordinates.
    const glm::dvec3 c(center);
    const glm::dvec3 topLeft = c - double(width / 2) * columnAxis - double(height / 2) * rowAxis;
    const glm::dvec3 topRight = topLeft + double(width - 1) * columnAxis;
    const glm::dvec3 bottomLeft = topLeft + double(height - 1) * rowAxis;
    const double resolution = glm::length(columnAxis * voxelSize);
    char res[64];
    std::snprintf(res, sizeof(res), "%.6f", resolution);
    const std::string url = node + "/arb/" + Coordinate(topLeft * voxelSize) + "/" +
                            Coordinate(topRight * voxelSize) + "/" +
                            Coordinate(bottomLeft * voxelSize) + "/" + res + "/png?" + user;
    if (!m_state->Get(url, m_config.requestTimeLimit, body, failure))
    {
        VE_LOG_ERROR("DVID plane of %s not fetched: %s.", node.c_str(), failure.c_str());
        return false;
    }
    std::vector<uint8_t> pixels;
    int w = 0;
    int h = 0;
    // DVID's rounding makes the image a pixel larger or smaller than asked; one of more
    // than twice the plane's size in a direction is not the plane.
    const auto twiceAndOne = [](int side)
    { return uint32_t(std::min<int64_t>(2 * int64_t(side) + 1, INT32_MAX)); };
    if (!DecodePng(body, twiceAndOne(width), twiceAndOne(height), pixels, w, h))
    {
        VE_LOG_ERROR("DVID plane of %s not fetched: the answer (%zu bytes) is not a PNG image "
                     "of the %d x %d plane asked for.",
                     node.c_str(), body.size(), width, height);
        return false;
    }
    std::memset(buffer, 0, size_t(width) * size_t(height));
    const int columns = std::min(w, width);
    for (int y = 0; y < std::min(h, height); ++y)
    {
        std::memcpy(buffer + size_t(y) * size_t(width), pixels.data() + size_t(y) * size_t(w),
                    size_t(columns));
    }
    return true;
}
