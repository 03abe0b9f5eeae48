#include "online/LegacyDatabaseImporter.h"

#include "logging/Print.h"
#include "online/detail/LegacyImport.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "studio/CardManager.h"

#include <system_error>

namespace fs = std::filesystem;

LegacyDatabaseImporter::LegacyDatabaseImporter()
{
    const fs::path database =
        Qe::FileSystem::GetAbsolutePath("localdb.sqlite", Qe::Location::LocalAppData);
    std::error_code error;
    if (!fs::is_regular_file(database, error))
        return;
    const fs::path media = database.parent_path() / "media";
    Ve::Result<int> imported = Ve::Status::Error("The card store did not open");
    {
        CardManager cards;
        if (cards.IsStoreOpen())
            imported = LegacyDb::ImportDatabase(database, media, cards);
        else
            imported = Ve::Status::Error("The card store did not open: " + cards.GetStoreError());
    }
    if (!imported)
    {
        m_succeeded = false;
        m_reason = imported.Reason();
        VE_LOG_WARNING("The old local database was not imported and stays for the next start: %s",
                       m_reason.c_str());
        return;
    }
    m_imported = imported.Value();
    fs::remove(database, error);
    if (error)
        VE_LOG_WARNING("The imported old database could not be removed: %s",
                       error.message().c_str());
    fs::remove_all(media, error);
    if (error)
        VE_LOG_WARNING("The imported old pictures could not be removed: %s",
                       error.message().c_str());
    Print(LogLevel::Info, "Imported %d cards of the old local database", m_imported);
}
