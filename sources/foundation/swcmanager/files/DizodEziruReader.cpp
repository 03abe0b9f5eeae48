#include "foundation/swcmanager/files/DizodEziruReader.h"

#include "jsontext/JsonText.h"

#include <algorithm>
#include <json/json.h>
#include <limits>
#include <memory>
#include <stdexcept>

namespace SkeletonFiles
{
namespace
{
constexpr float kOffsetX = 5900.0f;
constexpr float kOffsetY = 4000.0f;
constexpr float kOffsetZ = 6800.0f;
constexpr float kAxonRadius = 10.0f;
constexpr float kDendriteRadius = 14.0f;
constexpr float kSomaRadius = 22.0f;

int32_t Integer(const Json::Value& sample, const char* name)
{
    const Json::Value& value = sample[name];
    if (!value.isNull() && !value.isInt())
        throw std::runtime_error(std::string("\"") + name + "\" is not a whole number");
    return value.asInt();
}

float Real(const Json::Value& sample, const char* name)
{
    const Json::Value& value = sample[name];
    if (!value.isNull() && !value.isNumeric())
        throw std::runtime_error(std::string("\"") + name + "\" is not a number");
    return value.asFloat();
}

void Position(const Json::Value& sample, SWCP::Vertex& v)
{
    v.x = double(Real(sample, "x") - kOffsetX);
    v.y = double(Real(sample, "y") - kOffsetY);
    v.z = double(Real(sample, "z") - kOffsetZ);
}

class NeuronReader
{
public:
    explicit NeuronReader(SWCP::Graph& graph) : m_graph(graph) {}

    void ReadSamples(const Json::Value& samples, float radius)
    {
        if (!samples.isArray())
            throw std::runtime_error("a list of samples is not a list");
        int64_t smallest = std::numeric_limits<int64_t>::max();
        for (const Json::Value& sample : samples)
        {
            if (!sample.isObject())
                throw std::runtime_error("a sample is not an object");
            smallest = std::min<int64_t>(smallest, Integer(sample, "sampleNumber"));
        }
        const int64_t offset = m_largest == kNone ? 0 : m_largest + 1 - smallest;
        for (const Json::Value& sample : samples)
        {
            SWCP::Vertex v;
            v.id = Integer(sample, "sampleNumber") + offset;
            v.type = Integer(sample, "structureIdentifier");
            v.radius = radius;
            Position(sample, v);
            const int32_t parent = Integer(sample, "parentNumber");
            if (parent != -1)
                m_graph.edges.emplace_back(parent + offset, v.id);
            Add(v);
        }
    }

    void ReadSoma(const Json::Value& soma)
    {
        if (!soma.isObject())
            throw std::runtime_error("a soma is not an object");
        SWCP::Vertex v;
        v.id = m_largest == kNone ? 0 : m_largest + 1;
        v.type = 1;
        v.radius = kSomaRadius;
        Position(soma, v);
        Add(v);
    }

private:
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::min();

    void Add(const SWCP::Vertex& v)
    {
        m_graph.vertices.push_back(v);
        m_largest = std::max(m_largest, v.id);
    }

    SWCP::Graph& m_graph;
    int64_t m_largest = kNone;
};
} // namespace

Ve::Result<SWCP::Graph> ReadDizodEziruJSON(std::string_view text)
{
    Json::Value root;
    std::string errors;
    if (!JsonText::Parse(text, root, errors))
        return Ve::Status::Error("it is not JSON: " + errors.substr(0, errors.find('\n')));
    return Ve::Catching(
        [&]
        {
            SWCP::Graph graph;
            if (!root.isObject())
                throw std::runtime_error("it is not a JSON object");
            const Json::Value& neurons = root["neurons"];
            if (neurons.isNull())
                return graph;
            if (!neurons.isArray())
                throw std::runtime_error("\"neurons\" is not a list");
            NeuronReader neuron(graph);
            for (const Json::Value& entry : neurons)
            {
                if (!entry.isObject())
                    throw std::runtime_error("a neuron is not an object");
                // Json::Value lists an object's members in ascending name order.
                for (const std::string& name : entry.getMemberNames())
                {
                    if (name == "axon")
                        neuron.ReadSamples(entry[name], kAxonRadius);
                    else if (name == "dendrite")
                        neuron.ReadSamples(entry[name], kDendriteRadius);
                    else if (name == "soma")
                        neuron.ReadSoma(entry[name]);
                }
            }
            return graph;
        });
}
} // namespace SkeletonFiles
