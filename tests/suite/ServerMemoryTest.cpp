// The real server under a mix of heavy SQL requests at once: each is refused clearly (or
// answered), the program's peak resident memory stays under its ceiling, and a small query
// answers right afterwards.
#include "ServerMemoryMix.h"
#include "ServerTestSupport.h"

#include <QFile>

namespace {

class ServerMemory : public testing::TestWithParam<bool>
{
};

TEST_P(ServerMemory, HeavySqlStaysUnderTheCeiling)
{
    if (GetParam() && zbtest::pgConnInfo().isEmpty())
        GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
    if (!QFile::exists(zbtest::AppServerProgram()))
        GTEST_SKIP() << "zumbek-appserver is not built";
    zbtest::ScratchServer server(GetParam());
    ServerSettings s = server.settings();
    s.statementTimeout = 5;
    s.threads = 64;
    s.Save();
    server.run({QStringLiteral("CREATE TABLE NM_MDEJA (COD_MDEJ INTEGER, NOM_MDEJ VARCHAR(40))"),
                QStringLiteral("INSERT INTO NM_MDEJA VALUES (2, 'PENSION')")});
    server.addUser(QStringLiteral("ana"), QStringLiteral("clave"));
    const zbtest::MixResult r = zbtest::RunHeavyMix(zbtest::AppServerProgram(), server.dir(), GetParam(), "ana", "clave");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.answers.size(), GetParam() ? 39u : 40u);
    for (const zbtest::MixAnswer& a : r.answers) {
        SCOPED_TRACE(a.what);
        EXPECT_NE(a.status, 0) << "no answer";
        EXPECT_NE(a.status, 200) << a.error.substr(0, 200);
        EXPECT_FALSE(a.error.empty()) << a.status;
    }
    EXPECT_NE(r.normal.find("PENSION"), std::string::npos) << r.normal;
    EXPECT_GT(r.peakKb, 0);
#if !defined(__SANITIZE_ADDRESS__)
    // A sanitized program keeps freed memory aside and its shadow besides.
    EXPECT_LT(r.peakKb * 1024, s.maxMemory) << r.peakKb << " kB at the peak";
#endif
}

INSTANTIATE_TEST_SUITE_P(Server, ServerMemory, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });

} // namespace
