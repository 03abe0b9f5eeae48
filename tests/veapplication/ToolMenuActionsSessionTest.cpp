// The tool-menu actions of the fuzz target's corpus delivered to every registered tool class
// in the whole engine with a converted project open (and an attached one current), so that
// the menu handlers' argument readers past the project look-up run over the same inputs: each
// input's component element read by every class, each further part one GUI action for every
// class that handles menus, frames run after each input. The engine stays up, and a project
// that an action closed is opened again for the next input.
#include "support/GuiActionText.h"
#include "support/ProjectPaths.h"
#include "support/ToolSession.h"

#include "toolchain/Tool.h"
#include "toolchain/ToolMenuHandler.h"
#include "toolchain/ToolchainClassRegistry.h"
#include "veapplication/detail/CoreToolchainHost.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace toolmenuactions
{
// The fuzz inputs' parts and action lines, as the fuzz target reads them (its separator;
// action name, argument text, checked flag, value, second value, ongoing flag).
std::vector<std::string> Parts(const std::string& input)
{
    static const std::string kSeparator = "\n=ve-fuzz-part=\n";
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < 16)
    {
        const size_t at = input.find(kSeparator, start);
        if (at == std::string::npos)
            break;
        parts.push_back(input.substr(start, at - start));
        start = at + kSeparator.size();
    }
    parts.push_back(input.substr(start));
    return parts;
}

class ToolMenuActionsSession : public VeTest::ProjectsSessionTest
{
};

TEST_P(ToolMenuActionsSession, EveryCorpusInputRunsEveryHandlerWithAProjectOpen)
{
    VeTest::ToolSession& session = S();
    VE_SKIP_UNLESS_SESSION_READY(session);
    session.SelectTool("transformTool");
    const std::filesystem::path corpus = VE_PROJECT_DIR / "fuzz/corpus/tool_menu_actions";
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    CoreToolchainHost host(&session.GetCore());
    int handlers = 0;
    for (const std::filesystem::path& input : inputs)
    {
        SCOPED_TRACE(input.filename().string());
        if (!session.Project())
        {
            ASSERT_TRUE(session.OpenProjectFiles()) << "the projects did not open again";
        }
        ASSERT_NE(session.Current(), nullptr);
        std::ifstream in(input, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const std::vector<std::string> parts = Parts(bytes);
        pugi::xml_document document;
        document.load_buffer(parts[0].data(), parts[0].size());
        const pugi::xml_node element = document.first_child();
        for (const std::string& name : ToolchainClassRegistry::GetRegistrationOrder())
        {
            Tool tool(&host, "fuzzedTool");
            ToolchainComponent* component = CreateToolchainComponent(&tool, name);
            if (!component)
                continue;
            component->ReadParameters(element);
            auto* handler = dynamic_cast<ToolMenuHandler*>(component);
            if (!handler)
                continue;
            ++handlers;
            for (size_t i = 1; i < parts.size(); ++i)
                handler->OnEvent(VeTest::ParseGuiAction(parts[i]));
        }
        // What the actions queued (prompts, tasks, rebuilt menus) runs before the tools go.
        session.Frames(3);
    }
    EXPECT_GT(handlers, 0);
    session.Frames(3);
    // The counting menu's colour reader, which runs only once the project is found, refused
    // the corpus's colour out of range.
    EXPECT_TRUE(session.Log().Contains("The counting colour \"99999999999\" is ignored"))
        << session.Log().Text().substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(Projects, ToolMenuActionsSession, VeTest::OneProjectAndAttachedCurrent(),
                         VeTest::SessionProjectsName);
} // namespace toolmenuactions
