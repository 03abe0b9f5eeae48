#pragma once
// Header-only: the fixture of the tests of a manager of project records: a store "meta" in a
// temporary folder, services of the test's that record what the manager asks, and managers
// over both as a project makes them.
#include "projectfileio/DBAccessor.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>

namespace VeTest
{
template <typename Manager, typename Services> class ManagerStoreFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_db = ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", true);
        ASSERT_TRUE(m_db.IsOpen());
        m_services = std::make_shared<Services>();
    }
    // A fresh manager over the same store, as a reopened project has.
    std::unique_ptr<Manager> Reopened()
    {
        auto manager = std::make_unique<Manager>();
        manager->InjectServices(m_services);
        manager->InjectDB(m_db);
        return manager;
    }

    TempDir m_folder;
    ProjectIO::DBAccessor m_db;
    std::shared_ptr<Services> m_services;
};
} // namespace VeTest
