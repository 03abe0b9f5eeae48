#include "foundation/pdbmanager/records/MoleculeSerialisation.h"
#include "logging/Print.h"
#include "projectfileio/detail/ProjectMeta.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <exception>

namespace ProjectIO
{
bool ProjectMeta::EmbedPDBs(const std::string& experiment)
{
    DBAccessor db = GetDBAccessor();
    if (!db.HasDirectory(experiment))
        return false;
    bool ok = true;
    for (const std::string& name : GetPDBs(experiment))
    {
        // Names from the store become file names: nothing that leaves the cache folder.
        if (name.empty() || name.find('/') != std::string::npos ||
            name.find('\\') != std::string::npos || name.find("..") != std::string::npos)
            continue;
        Qe::FileHandle file = Qe::FileSystem::OpenFile(name + ".bin", Qe::IFile::FILE_READ,
                                                       Qe::Location::ProgramData);
        if (!file.Valid())
            continue;
        PDBMolecule molecule;
        try
        {
            MoleculeSerialisation::ReadMolecule(file, molecule);
        }
        catch (const std::exception& failure)
        {
            VE_LOG_ERROR("The cached structure %s cannot be read: %s", name.c_str(),
                         failure.what());
            ok = false;
            continue;
        }
        const std::string key = experiment + "::embeddedPDBs::" + name;
        db.DeleteRaw(key);
        ok = db.PutRaw(key, MoleculeSerialisation::EncodeMolecule(molecule)) && ok;
    }
    return ok;
}
} // namespace ProjectIO
