#pragma once
// Header-only.
#include "support/TempDir.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace VeTest
{
// Switches the process, for one test, to a German locale whose decimal mark is a comma
// (as a host may), built with localedef into a temporary folder; the C locale comes
// back at the end. Built is false when localedef or the de_DE source (Debian package
// locales) is missing; Ok tells that the process took the locale.
class CommaLocale
{
public:
    CommaLocale()
    {
        const std::string command = "localedef -i de_DE -f ISO-8859-1 '" +
                                    (m_folder / "de_DE").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        m_built = true;
        setenv("LOCPATH", m_folder.Path().c_str(), 1);
        m_ok = std::setlocale(LC_ALL, "de_DE") != nullptr;
    }
    ~CommaLocale() { Restore(); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Built() const { return m_built; }
    bool Ok() const { return m_ok; }
    // Back to the C locale before the end of the test.
    void Restore()
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }

private:
    TempDir m_folder;
    bool m_built = false;
    bool m_ok = false;
};
} // namespace VeTest
