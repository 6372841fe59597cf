// The real server under a mix of heavy requests at once (huge values and results, texts,
// logins, results near the row cap, a large file got by many): each is refused clearly (or answered), the program keeps within its ceiling under a
// data limit and its peak resident memory stays under it, and a small query answers right
// afterwards.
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
#if defined(__SANITIZE_ADDRESS__)
    // A sanitized program keeps freed memory aside and its shadow besides: no ceiling there.
    const int64_t ceiling = 0;
#else
    // The program's data memory (heap, private mappings) may grow by the ceiling past what the
    // idle program holds (its thread stacks among it); an allocation past it fails, and with it
    // the requests and the small query afterwards.
    const int64_t ceiling = s.maxMemory;
#endif
    const zbtest::MixResult r =
        zbtest::RunHeavyMix(zbtest::AppServerProgram(), server.dir(), GetParam(), "ana", "clave", true, ceiling);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.filePut) << "the large file was not put";
    if (ceiling > 0)
        EXPECT_GT(r.dataLimitKb, 0) << "the data limit was not set";
    EXPECT_EQ(r.answers.size(), r.sent);
    for (const zbtest::MixAnswer& a : r.answers) {
        SCOPED_TRACE(a.what);
        EXPECT_NE(a.status, 0) << "no answer";
        if (!a.mayAnswer)
            EXPECT_TRUE(a.refused) << a.status << " " << a.error.substr(0, 200);
        else if (a.refused)
            EXPECT_NE(a.error.find("intente de nuevo"), std::string::npos) << a.status << " " << a.error.substr(0, 200);
        else
            EXPECT_EQ(a.status, 200) << a.error.substr(0, 200);
        EXPECT_EQ(a.error.find("a short answer"), std::string::npos) << a.bytes << " bytes";
        // Refused by a cap or a budget, never by an allocation of the server that failed (libpq's
        // messages when the data limit stops it).
        for (const char* failedAllocation : {"cannot allocate", "out of memory for query result", "lost synchronization",
                                             "bad_alloc"})
            EXPECT_EQ(a.error.find(failedAllocation), std::string::npos) << a.error.substr(0, 200);
    }
    EXPECT_NE(r.normal.find("PENSION"), std::string::npos) << r.normal;
    EXPECT_GT(r.peakKb, 0);
#if !defined(__SANITIZE_ADDRESS__)
    // The mix reaches about 70 % of it (bench_servermemory).
    EXPECT_LT(r.peakKb * 1024, s.maxMemory) << r.peakKb << " kB at the peak";
#endif
}

INSTANTIATE_TEST_SUITE_P(Server, ServerMemory, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });

} // namespace
