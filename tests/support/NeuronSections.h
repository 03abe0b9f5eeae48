#pragma once
// HOC files loaded in NEURON (Debian's nrniv), as the simulator sees them.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/vec4.hpp>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace NeuronTest
{
struct Section
{
    std::string name;
    int points = 0;
    double length = 0.0;
    // The parent section's name, empty for a root.
    std::string parent;
    // x, y, z and diameter of each 3-D point.
    std::vector<glm::dvec4> coordinates;
};

inline bool HaveNeuron()
{
    return std::filesystem::exists("/usr/bin/nrniv");
}

// Every section of the file in NEURON's order; false (the simulator's output in `log`)
// when nrniv does not load it.
inline bool LoadInNeuron(const std::filesystem::path& hoc, std::vector<Section>& sections,
                         std::string& log)
{
    const std::filesystem::path driver = hoc.string() + ".driver.hoc";
    const std::filesystem::path output = hoc.string() + ".neuron.txt";
    std::ofstream(driver)
        << "load_file(\"" << hoc.string() << "\")\n"
        << "objref sr\n"
           "forall {\n"
           "    sr = new SectionRef()\n"
           "    printf(\"SECTION %s %d %.17g\", secname(), n3d(), L)\n"
           "    if (sr.has_parent()) {\n"
           "        sr.parent { printf(\" %s\", secname()) }\n"
           "    } else {\n"
           "        printf(\" -\")\n"
           "    }\n"
           "    for i = 0, n3d() - 1 {\n"
           "        printf(\" %.9g %.9g %.9g %.9g\", x3d(i), y3d(i), z3d(i), diam3d(i))\n"
           "    }\n"
           "    printf(\"\\n\")\n"
           "}\n"
           "printf(\"LOADED\\n\")\n"
           "quit()\n";
    const std::string command = "cd '" + hoc.parent_path().string() +
                                "' && timeout 120 nrniv -nobanner '" + driver.string() + "' > '" +
                                output.string() + "' 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    log.assign(std::istreambuf_iterator<char>(in), {});
    sections.clear();
    std::istringstream lines(log);
    std::string line;
    bool loaded = false;
    while (std::getline(lines, line))
    {
        loaded = loaded || line == "LOADED";
        if (line.rfind("SECTION ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(8));
        Section s;
        fields >> s.name >> s.points >> s.length >> s.parent;
        if (s.parent == "-")
            s.parent.clear();
        glm::dvec4 c;
        while (fields >> c.x >> c.y >> c.z >> c.w)
            s.coordinates.push_back(c);
        sections.push_back(s);
    }
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && loaded &&
           log.find("error") == std::string::npos;
}
} // namespace NeuronTest
