// Editing a skeleton: ids, the component rules of joining and deleting, loop control, and
// edit sequences held after every step to networkx's connected components and to the
// rules as a plain recursive model over ordered maps.
#include "SWCManagerTestAccess.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "support/LogCapture.h"

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

using Access = SWCManagerTestAccess;
using SWCTest::Ids;

namespace
{
// The editing and component rules as a small recursive model over ordered maps: lists
// lose the first occurrence of an id, the walks recurse, deletion rebuilds the adjacency
// from the edge list. Only for small skeletons.
class EditModel
{
public:
    bool loopControl = false;
    std::vector<int64_t> vertices;
    std::vector<SWCP::Edge> edges;
    std::map<int64_t, std::vector<int64_t>> adjacency;
    std::map<int64_t, int64_t> componentOf;
    std::map<int64_t, std::vector<int64_t>> members;
    int64_t counter = 0;

    bool Has(int64_t id) const
    {
        return std::find(vertices.begin(), vertices.end(), id) != vertices.end();
    }
    int64_t InsertPoint()
    {
        const int64_t id =
            vertices.empty() ? 0 : *std::max_element(vertices.begin(), vertices.end()) + 1;
        vertices.push_back(id);
        return id;
    }
    bool InsertEdge(int64_t child, int64_t parent)
    {
        if (!Has(child) || !Has(parent))
            return false;
        for (const SWCP::Edge& e : edges)
            if (e.idParent == parent && e.idChild == child)
                return false;
        const int64_t c = componentOf[child], p = componentOf[parent];
        if (c == 0 && p == 0)
        {
            if (child == parent && loopControl)
                return false;
            ++counter;
            Move(parent, counter);
            Move(child, counter);
        }
        else if (c == 0)
            Move(child, p);
        else if (p == 0)
            Move(parent, c);
        else if (c != p)
        {
            const int64_t survivor = members[p].size() >= members[c].size() ? p : c;
            const int64_t other = survivor == p ? c : p;
            for (const int64_t id : members[other])
            {
                componentOf[id] = survivor;
                members[survivor].push_back(id);
            }
            members[other].clear();
        }
        else if (loopControl)
            return false;
        edges.emplace_back(parent, child);
        adjacency[child].push_back(parent);
        adjacency[parent].push_back(child);
        return true;
    }
    void DeletePoint(int64_t id)
    {
        const std::vector<int64_t> n = adjacency[id];
        const auto at = std::find(vertices.begin(), vertices.end(), id);
        if (at == vertices.end())
            return;
        *at = vertices.back();
        vertices.pop_back();
        for (size_t k = 0; k < edges.size();)
            if (edges[k].idChild == id || edges[k].idParent == id)
            {
                edges[k] = edges.back();
                edges.pop_back();
            }
            else
                ++k;
        for (const int64_t w : n)
            RemoveFirst(adjacency[w], id);
        adjacency[id].clear();
        RemoveFirst(members[componentOf[id]], id);
        componentOf[id] = 0;
        for (size_t k = 0; k + 1 < n.size(); ++k)
        {
            const int64_t w = n[k];
            if (!Has(w))
                continue;
            std::map<int64_t, bool> visited{{id, true}};
            RemoveFirst(members[componentOf[w]], w);
            componentOf[w] = ++counter;
            members[counter].push_back(w);
            Paint(w, visited, counter, id);
        }
        adjacency.clear();
        for (const SWCP::Edge& e : edges)
        {
            adjacency[e.idChild].push_back(e.idParent);
            adjacency[e.idParent].push_back(e.idChild);
        }
    }

private:
    static void RemoveFirst(std::vector<int64_t>& list, int64_t id)
    {
        const auto at = std::find(list.begin(), list.end(), id);
        if (at != list.end())
            list.erase(at);
    }
    void Move(int64_t id, int64_t component)
    {
        RemoveFirst(members[componentOf[id]], id);
        members[component].push_back(id);
        componentOf[id] = component;
    }
    void Paint(int64_t v, std::map<int64_t, bool>& visited, int64_t component, int64_t excluded)
    {
        for (const int64_t n : std::vector<int64_t>(adjacency[v]))
        {
            if (n == excluded || visited[n])
                continue;
            visited[n] = true;
            Move(n, component);
            Paint(n, visited, component, excluded);
        }
    }
};

struct Step
{
    enum Kind
    {
        Point,
        Edge,
        Delete,
        Loop,
    } kind;
    int64_t a = 0;
    int64_t b = 0;
};

// Runs the steps on the manager and the model, checks both agree after each step and
// writes each step's vertices and edges for networkx.
void RunSequence(const std::string& name, const std::vector<Step>& steps, std::ostream& peer,
                 std::map<std::string, std::set<std::vector<int64_t>>>& ours)
{
    ConfigManager::SetBoolVariable("loopControl", false);
    SWCManager skeleton;
    EditModel model;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const Step& s = steps[i];
        const std::string where = name + " step " + std::to_string(i);
        switch (s.kind)
        {
        case Step::Point:
        {
            glm::vec3 at(float(i), 0.0f, 0.0f);
            EXPECT_EQ(skeleton.InsertPoint(at, 1.0f, 1), model.InsertPoint()) << where;
            break;
        }
        case Step::Edge:
            EXPECT_EQ(skeleton.InsertEdge(s.a, s.b), model.InsertEdge(s.a, s.b)) << where;
            break;
        case Step::Delete:
            skeleton.DeletePoint(s.a);
            model.DeletePoint(s.a);
            break;
        case Step::Loop:
        {
            ConfigManager::SetBoolVariable("loopControl", s.a != 0);
            model.loopControl = s.a != 0;
            // A drawn frame rereads the setting.
            GeometryRenderer renderer;
            skeleton.Update(&renderer);
            break;
        }
        }
        Access::ExpectConsistent(skeleton, where);
        EXPECT_EQ(Ids(skeleton), model.vertices) << where;
        EXPECT_EQ(Access::Counter(skeleton), model.counter) << where;
        std::map<int64_t, std::vector<int64_t>> expected;
        for (int64_t c = 1; c <= model.counter; ++c)
            expected[c] = model.members[c];
        EXPECT_EQ(Access::Members(skeleton), expected) << where;
        for (const int64_t id : model.vertices)
        {
            EXPECT_EQ(Access::ComponentOf(skeleton, id), model.componentOf[id]) << where;
            EXPECT_EQ(Access::Neighbours(skeleton, id), model.adjacency[id]) << where;
        }

        peer << "step " << where << "\nv";
        for (const int64_t id : model.vertices)
            peer << ' ' << id;
        peer << "\ne";
        for (const SWCP::Edge& e : Access::Graph(skeleton).edges)
            peer << ' ' << e.idParent << ' ' << e.idChild;
        peer << '\n';
        // Our partition: components, plus every vertex without one on its own.
        std::set<std::vector<int64_t>> parts;
        for (const auto& [c, list] : Access::Members(skeleton))
            if (!list.empty())
            {
                std::vector<int64_t> sorted = list;
                std::sort(sorted.begin(), sorted.end());
                parts.insert(sorted);
            }
        for (const int64_t id : model.vertices)
            if (Access::ComponentOf(skeleton, id) == 0)
                parts.insert({id});
        ours[where] = parts;
    }
}

// n points at the origin, with ids counting on from the skeleton's largest.
void AddPoints(SWCManager& skeleton, int n)
{
    for (int i = 0; i < n; ++i)
    {
        glm::vec3 at(0.0f);
        skeleton.InsertPoint(at, 1.0f, 1);
    }
}

std::vector<Step> ParseSteps(const std::string& text)
{
    std::vector<Step> steps;
    std::istringstream words(text);
    for (std::string word; words >> word;)
    {
        const int64_t a = word.size() > 1 ? std::stoll(word.substr(1)) : 0;
        const size_t comma = word.find(',');
        switch (word[0])
        {
        case 'p':
            steps.push_back({Step::Point});
            break;
        case 'e':
            steps.push_back({Step::Edge, a, std::stoll(word.substr(comma + 1))});
            break;
        case 'd':
            steps.push_back({Step::Delete, a});
            break;
        default:
            steps.push_back({Step::Loop, a});
            break;
        }
    }
    return steps;
}

std::vector<Step> RandomSteps(uint32_t seed, int count)
{
    std::mt19937 random(seed);
    std::vector<Step> steps;
    std::vector<int64_t> alive;
    int64_t next = 0;
    for (int i = 0; i < count; ++i)
    {
        const int roll = int(random() % 100);
        if (alive.size() < 2 || roll < 30)
        {
            steps.push_back({Step::Point});
            alive.push_back(next++);
        }
        else if (roll < 75)
        {
            // Mostly tree-like: a recent point onto an older one, sometimes a loop.
            const int64_t child = alive[random() % alive.size()];
            const int64_t parent = alive[random() % alive.size()];
            steps.push_back({Step::Edge, child, parent});
        }
        else if (roll < 97)
        {
            const size_t at = random() % alive.size();
            steps.push_back({Step::Delete, alive[at]});
            alive.erase(alive.begin() + long(at));
            next = alive.empty() ? 0 : *std::max_element(alive.begin(), alive.end()) + 1;
        }
        else
            steps.push_back({Step::Loop, int64_t(random() % 2)});
    }
    return steps;
}
} // namespace

TEST(SWCManagerEdit, IdsCountUpFromZeroAndTheLargestIsReusedAfterItsDeletion)
{
    SWCTest::Store store;
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    glm::vec3 at(0.0f);
    EXPECT_EQ(skeleton.InsertPoint(at, 1.0f, 1), 0);
    EXPECT_EQ(skeleton.InsertPoint(at, 1.0f, 1), 1);
    EXPECT_EQ(skeleton.InsertPoint(at, 1.0f, 1), 2);
    skeleton.DeletePoint(1);
    EXPECT_EQ(skeleton.InsertPoint(at, 1.0f, 1), 3);
    skeleton.DeletePoint(3);
    EXPECT_EQ(skeleton.InsertPoint(at, 1.0f, 1), 3);
    // The last vertex of the list is deleted without moving another.
    EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{0, 2, 3}));
    skeleton.DeletePoint(3);
    EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{0, 2}));
    // Ids that name nothing change nothing.
    skeleton.DeletePoint(99);
    EXPECT_FALSE(skeleton.InsertEdge(0, 99));
    EXPECT_FALSE(skeleton.UpdatePosition(99, at));
    EXPECT_FALSE(skeleton.UpdateType(99, 2));
    EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{0, 2}));
    Access::ExpectConsistent(skeleton, "after the edits");
}

TEST(SWCManagerEdit, PointsThatAreNotNumbersAreRefusedWithAReason)
{
    SWCTest::Store store;
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        glm::vec3 position;
        float radius;
    };
    for (const Case& c : {Case{{nan, 0, 0}, 1.0f}, Case{{0, inf, 0}, 1.0f}, Case{{0, 0, 0}, -1.0f},
                          Case{{0, 0, 0}, nan}})
    {
        VeTest::LogCapture log;
        glm::vec3 at = c.position;
        EXPECT_EQ(skeleton.InsertPoint(at, c.radius, 1), -1);
        EXPECT_TRUE(log.Contains("is not added")) << log.Text();
    }
    glm::vec3 at(1.0f);
    EXPECT_EQ(skeleton.InsertPoint(at, 0.0f, 1), 0);
    at = glm::vec3(nan);
    EXPECT_FALSE(skeleton.UpdatePosition(0, at));
    EXPECT_TRUE(store.Names("swcVertices::") == std::vector<std::string>{"swcVertices::0"});
    EXPECT_EQ(SWCManagerTestAccess::Graph(skeleton).vertices[0].x, 1.0);
}

TEST(SWCManagerEdit, JoiningSettlesComponentsByTheirSizes)
{
    SWCTest::Store store;
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    glm::vec3 at(0.0f);
    AddPoints(skeleton, 8);
    // Two new points make component k + 1 with the parent first.
    EXPECT_TRUE(skeleton.InsertEdge(1, 0));
    EXPECT_EQ(Access::Members(skeleton).at(1), (std::vector<int64_t>{0, 1}));
    EXPECT_TRUE(skeleton.InsertEdge(2, 1)); // {0, 1, 2} in component 1
    EXPECT_TRUE(skeleton.InsertEdge(4, 3)); // {3, 4} in component 2
    EXPECT_EQ(Access::Counter(skeleton), 2);
    // Three members against two: the three keep their id whichever side is the parent.
    EXPECT_TRUE(skeleton.InsertEdge(2, 4));
    EXPECT_EQ(Access::ComponentOf(skeleton, 3), 1);
    EXPECT_EQ(Access::Members(skeleton).at(1), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(Access::Members(skeleton).at(2).empty());
    EXPECT_TRUE(skeleton.InsertEdge(6, 5)); // component 3
    EXPECT_TRUE(skeleton.InsertEdge(7, 6));
    EXPECT_EQ(skeleton.InsertPoint(at, 1.0f, 1), 8);
    EXPECT_TRUE(skeleton.InsertEdge(8, 7));
    // The child's four members (component 3) join the parent's five (component 1).
    EXPECT_TRUE(skeleton.InsertEdge(5, 0));
    EXPECT_EQ(Access::ComponentOf(skeleton, 8), 1);
    Access::ExpectConsistent(skeleton, "joined");
}

TEST(SWCManagerEdit, EqualComponentsJoinUnderTheParentsAndLoopsFollowLoopControl)
{
    SWCTest::Store store;
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    glm::vec3 at(0.0f);
    AddPoints(skeleton, 4);
    skeleton.InsertEdge(1, 0); // component 1
    skeleton.InsertEdge(3, 2); // component 2
    EXPECT_TRUE(skeleton.InsertEdge(0, 3));
    EXPECT_EQ(Access::ComponentOf(skeleton, 0), 2);
    EXPECT_EQ(Access::Members(skeleton).at(2), (std::vector<int64_t>{2, 3, 0, 1}));

    // A loop is stored with loop control off, refused with it on.
    EXPECT_TRUE(skeleton.InsertEdge(2, 1));
    EXPECT_FALSE(store.Raw("edge::1-2").empty());
    // The same edge twice cannot be stored twice.
    EXPECT_FALSE(skeleton.InsertEdge(2, 1));
    ConfigManager::SetBoolVariable("loopControl", true);
    SWCManager controlled;
    controlled.InjectDB(store.db);
    EXPECT_TRUE(controlled.GetLoopControl());
    EXPECT_FALSE(controlled.InsertEdge(0, 2));
    EXPECT_FALSE(controlled.InsertEdge(0, 0));
    EXPECT_TRUE(store.Raw("edge::2-0").empty());
    EXPECT_EQ(Access::Graph(controlled).edges.size(), 4u);
}

TEST(SWCManagerEdit, DeletingAPointSplitsItsNeighboursApart)
{
    SWCTest::Store store;
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    glm::vec3 at(0.0f);
    AddPoints(skeleton, 3);
    // a = 0 is the parent of b = 1, b the parent of c = 2: b's neighbours are a, then c.
    skeleton.InsertEdge(1, 0);
    skeleton.InsertEdge(2, 1);
    ASSERT_EQ(Access::Neighbours(skeleton, 1), (std::vector<int64_t>{0, 2}));
    skeleton.DeletePoint(1);
    EXPECT_EQ(Access::ComponentOf(skeleton, 0), 2);
    EXPECT_EQ(Access::ComponentOf(skeleton, 2), 1);
    EXPECT_EQ(store.Names("swcVertices::"),
              (std::vector<std::string>{"swcVertices::0", "swcVertices::2"}));
    EXPECT_TRUE(store.Names("edge::").empty());
    Access::ExpectConsistent(skeleton, "split");

    // An end point leaves one component and hands out no new id.
    at = glm::vec3(1.0f);
    const int64_t d = skeleton.InsertPoint(at, 1.0f, 1);
    skeleton.InsertEdge(d, 2);
    skeleton.DeletePoint(d);
    EXPECT_EQ(Access::Counter(skeleton), 2);
    EXPECT_EQ(Access::ComponentOf(skeleton, 2), 1);
}

TEST(SWCManagerEdit, EverySequenceStepKeepsTheComponentsNetworkxFinds)
{
    SWCTest::Store store; // the configuration; the managers here keep no store
    ConfigManager::SetBoolVariable("demoMode", true);
    // "p" adds a point, "e<child>,<parent>" joins, "d<id>" deletes, "l<0|1>" sets loop control.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"chain cut in the middle", "p p p p e1,0 e2,1 e3,2 d2 d0"},
        {"branch point with three children", "p p p p p e1,0 e2,0 e3,0 e4,3 d0"},
        {"a loop keeps the component whole", "p p p p e1,0 e2,1 e3,2 e0,3 d1 d3"},
        {"neighbours joined twice and a self edge", "p p p e1,0 e0,1 e2,2 e2,1 d1 d2"},
        {"merges of unequal and equal sizes",
         "p p p p p p e1,0 e2,1 e4,3 e3,2 e5,0 l1 e5,4 l0 e5,4 d3"},
        {"the last vertex and the largest id", "p p p e0,2 e1,2 d2 p e2,0 d0"},
    };
    VeTest::TempDir folder;
    const std::filesystem::path input = folder.Path() / "steps.txt";
    const std::filesystem::path output = folder.Path() / "components.txt";
    std::map<std::string, std::set<std::vector<int64_t>>> ours;
    {
        std::ofstream peer(input);
        for (const auto& [name, steps] : table)
            RunSequence(name, ParseSteps(steps), peer, ours);
        for (uint32_t seed : {1u, 2u, 3u, 4u})
            RunSequence("random " + std::to_string(seed), RandomSteps(seed, 250), peer, ours);
    }
    ASSERT_TRUE(SWCTest::RunReference("components_reference.py", {input.string(), output.string()},
                                      folder.Path() / "python.log"))
        << folder.Path() / "python.log";
    std::ifstream answers(output);
    std::string line;
    size_t compared = 0;
    while (std::getline(answers, line))
    {
        const size_t colon = line.rfind(':');
        const std::string where = line.substr(0, colon);
        std::set<std::vector<int64_t>> theirs;
        std::stringstream parts(line.substr(colon + 1));
        std::string part;
        while (std::getline(parts, part, '|'))
        {
            std::vector<int64_t> ids;
            std::stringstream numbers(part);
            for (int64_t id; numbers >> id;)
                ids.push_back(id);
            theirs.insert(ids);
        }
        ASSERT_TRUE(ours.count(where)) << where;
        EXPECT_EQ(ours.at(where), theirs) << where;
        ++compared;
    }
    EXPECT_EQ(compared, ours.size());
}
