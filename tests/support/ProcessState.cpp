// Linked into every test program as an object file (tests/support/CMakeLists.txt), since
// nothing calls into it: it installs the comparison of ProcessState.h around every test.
#include "support/ProcessState.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace VeTest
{
namespace
{
std::vector<std::unique_ptr<ProcessStateCheck>>& Checks()
{
    static std::vector<std::unique_ptr<ProcessStateCheck>> checks;
    return checks;
}

std::string Shown(const std::optional<std::string>& value)
{
    return value ? "\"" + *value + "\"" : std::string("unset");
}

class EnvironmentCheck : public ProcessStateCheck
{
public:
    const char* What() const override { return "the environment"; }
    void Record() override { m_saved = Current(); }
    std::string Compare() const override
    {
        std::string text;
        for (const auto& [name, was, is] : Differences())
            text += name + " was " + Shown(was) + ", is " + Shown(is) + "\n";
        return text;
    }
    void Restore() override
    {
        for (const auto& [name, was, is] : Differences())
            SetOrUnsetEnv(name, was);
    }

private:
    using Variables = std::map<std::string, std::string>;
    struct Difference
    {
        std::string name;
        std::optional<std::string> was, is;
    };
    static Variables Current()
    {
        Variables variables;
        for (char** entry = environ; entry && *entry; ++entry)
        {
            const std::string text(*entry);
            const size_t equals = text.find('=');
            if (equals != std::string::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        return variables;
    }
    std::vector<Difference> Differences() const
    {
        const Variables now = Current();
        std::vector<Difference> differences;
        auto lookup = [](const Variables& in, const std::string& name)
        {
            const auto it = in.find(name);
            return it == in.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        for (const auto& [name, value] : m_saved)
            if (lookup(now, name) != value)
                differences.push_back({name, value, lookup(now, name)});
        for (const auto& [name, value] : now)
            if (!m_saved.count(name))
                differences.push_back({name, std::nullopt, value});
        return differences;
    }
    Variables m_saved;
};

class WorkingFolderCheck : public ProcessStateCheck
{
public:
    const char* What() const override { return "the working folder"; }
    void Record() override { m_saved = Current(); }
    std::string Compare() const override
    {
        const std::optional<std::string> now = Current();
        return now == m_saved ? std::string()
                              : "was " + Shown(m_saved) + ", is " + Shown(now) + "\n";
    }
    void Restore() override
    {
        if (m_saved && Current() != m_saved && chdir(m_saved->c_str()) != 0)
            ADD_FAILURE() << "cannot go back to the working folder " << *m_saved;
    }

private:
    // Unset when the folder no longer exists.
    static std::optional<std::string> Current()
    {
        char buffer[4096];
        return getcwd(buffer, sizeof buffer) ? std::optional<std::string>(buffer) : std::nullopt;
    }
    std::optional<std::string> m_saved;
};

// The global C++ locale, which tests set to read and write numbers the way users of other
// countries do. The C locale is not compared: the window and dialog libraries set its
// character type from the environment as they start, once per process, and a test cannot
// take that back.
class LocaleCheck : public ProcessStateCheck
{
public:
    const char* What() const override { return "the global C++ locale"; }
    void Record() override { m_saved = std::locale(); }
    std::string Compare() const override
    {
        return std::locale() == m_saved
                   ? std::string()
                   : "was \"" + m_saved.name() + "\", is \"" + std::locale().name() + "\"\n";
    }
    void Restore() override
    {
        // Setting a named global locale sets the C locale too; that one goes back as well.
        const std::string c = std::setlocale(LC_ALL, nullptr);
        std::locale::global(m_saved);
        std::setlocale(LC_ALL, c.c_str());
    }

private:
    std::locale m_saved;
};

class ProcessStateListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        for (const auto& check : Checks())
            check->Record();
    }
    // Listeners hear the end of a test in reverse order, so this runs before the result
    // printer and a failure added here is shown and counted with the test.
    void OnTestEnd(const testing::TestInfo&) override
    {
        std::string changed;
        for (const auto& check : Checks())
        {
            const std::string difference = check->Compare();
            if (difference.empty())
                continue;
            changed += std::string(check->What()) + ":\n" + difference;
            check->Restore();
        }
        if (!changed.empty())
            ADD_FAILURE() << "The test left the process changed (a test puts back what it "
                             "changes; put back now for the tests after it):\n"
                          << changed;
    }
};

[[maybe_unused]] const bool g_installed = []
{
    AddProcessStateCheck(std::make_unique<EnvironmentCheck>());
    AddProcessStateCheck(std::make_unique<WorkingFolderCheck>());
    AddProcessStateCheck(std::make_unique<LocaleCheck>());
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateListener);
    return true;
}();
} // namespace

void AddProcessStateCheck(std::unique_ptr<ProcessStateCheck> check)
{
    Checks().push_back(std::move(check));
}
} // namespace VeTest
