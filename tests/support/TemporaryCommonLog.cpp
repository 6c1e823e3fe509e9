// Gives every test binary that links the engine a common log in a temporary directory, so that
// code under test which logs (the data-file search, the driver checks, failure reports) never
// writes "log.txt" into the working directory. Tests that look at the log still install their own.
#include "ScopedCommonLog.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TemporaryCommonLog : public ::testing::Environment {
public:
    void SetUp() override { m_log = std::make_unique<TarrowTest::ScopedCommonLog>(); }
    void TearDown() override { m_log.reset(); }

private:
    std::unique_ptr<TarrowTest::ScopedCommonLog> m_log;
};

// Registered before main runs, so that it also covers binaries that use gtest's own main.
const bool s_registered = (::testing::AddGlobalTestEnvironment(new TemporaryCommonLog()), true);

} // namespace
