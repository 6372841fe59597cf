// A result's share of the results' budget lasts from its first row until its reply has been
// handed over to the connection, which then counts it; a file got holds one for itself and its
// encoded reply. What does not fit is refused with a "try again", and every share comes back
// to zero: after an answer, a refusal, a client that does not read, a client gone.
#include "HostileServerFixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using namespace zbtest;

constexpr int64_t kMiB = 1 << 20;
const char* const kNoRoom = "no tiene memoria libre para este resultado ahora; intente de nuevo";

bool eventually(const std::function<bool()>& done, int waitMs = 5000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A server of 256 MiB: results share 64 MiB, a row may hold 8 MiB.
class ResultShares : public HostileServerFixture
{
protected:
    void configure(ServerSettings& s) override
    {
        s.maxMemory = 256 * kMiB;
        s.threads = 4;
    }
    QStringList schema() const override { return {QStringLiteral("CREATE TABLE T (A INTEGER)")}; }

    void SetUp() override
    {
        HostileServerFixture::SetUp();
        if (IsSkipped())
            return;
        token = app->Login(QStringLiteral("ana"), QStringLiteral("clave"), QStringLiteral("ZTalvorn.X"));
        session = *app->FindSession(token);
    }

    // A query of one row holding a text of chars characters.
    QString textRow(int chars) const
    {
        return (GetParam() ? QStringLiteral("SELECT repeat('x', %1) AS X") : QStringLiteral("SELECT printf('%.*c', %1, 'x') AS X"))
            .arg(chars);
    }

    // Shares of results of 3 M characters kept until the next one is refused.
    std::vector<SqlValues::ResultShare> fillTheBudget()
    {
        std::vector<SqlValues::ResultShare> kept;
        for (int k = 0; k < 10; ++k) {
            SqlValues::ResultShare share;
            try {
                app->GetRecords(session, QStringLiteral("DtsPTemporal"), textRow(3000000), {}, &share);
            } catch (const EServerError& e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(kNoRoom))) << e.Message().toStdString();
                return kept;
            }
            kept.push_back(std::move(share));
        }
        ADD_FAILURE() << "the budget never filled";
        return kept;
    }

    int64_t heldBy(const std::vector<SqlValues::ResultShare>& shares) const
    {
        int64_t held = 0;
        for (const SqlValues::ResultShare& s : shares)
            held += s.Held();
        return held;
    }

    json call(const json& body, int* status)
    {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        json full = body;
        full["session"] = token.toStdString();
        auto res = c.Post(full.contains("provider") ? "/v1/records" : "/v1/call",
                          {{"Authorization", "Bearer " + token.toStdString()}}, full.dump(), "application/json");
        *status = res ? res->status : 0;
        return res ? json::parse(res->body, nullptr, false) : json();
    }

    json records(int chars, int* status)
    {
        return call({{"provider", "DtsPTemporal"}, {"command", textRow(chars).toStdString()}}, status);
    }

    json getFile(const std::string& name, int* status)
    {
        return call({{"method", "Generic"}, {"args", {{{"t", "array"}, {"lo", 0}, {"v", {"GetFile", name}}}, nullptr}}},
                    status);
    }

    void putFile(const QString& name, const QByteArray& bytes)
    {
        QList<Variant> args{Variant::arrayOf({Variant(QStringLiteral("PutFile")), Variant(QStringLiteral("x")),
                                              Variant(name), Variant(bytes)}),
                            Variant()};
        ASSERT_EQ(app->Call(session, QStringLiteral("Generic"), args).toInt(), 0);
    }

    void expectNothingHeld(const char* what)
    {
        EXPECT_TRUE(eventually([this] { return app->ResultsHeld() == 0 && http->HeldBytes() == 0; }))
            << what << ": results " << app->ResultsHeld() << ", connections " << http->HeldBytes();
    }

    QString token;
    AppServer::Session session;
};

// Kept beside its packet, a result's share holds its place in the budget: results after it are
// refused once it is full, and all of it comes back when the shares end.
TEST_P(ResultShares, AKeptShareHoldsItsPlaceUntilItEnds)
{
    SqlValues::ResultShare first;
    const TDataPacket packet = app->GetRecords(session, QStringLiteral("DtsPTemporal"), textRow(3000000), {}, &first);
    ASSERT_EQ(packet.rows.size(), 1);
    // The text twice over, two bytes a character: the packet and its reply.
    EXPECT_GE(first.Held(), 4 * 3000000);
    EXPECT_EQ(app->ResultsHeld(), first.Held());
    SqlValues::ResultShare moved = std::move(first);
    EXPECT_EQ(first.Held(), 0);
    EXPECT_EQ(app->ResultsHeld(), moved.Held());

    std::vector<SqlValues::ResultShare> kept = fillTheBudget();
    EXPECT_GE(kept.size(), 2u);
    EXPECT_EQ(app->ResultsHeld(), moved.Held() + heldBy(kept));
    int status = 0;
    const json refused = records(3000000, &status);
    EXPECT_EQ(status, 422);
    EXPECT_NE(refused.value("error", std::string()).find(kNoRoom), std::string::npos) << refused.dump().substr(0, 300);

    // A file got does not fit either; its refusal holds nothing.
    putFile(QStringLiteral("Grande.bin"), QByteArray(6 * kMiB, 'a'));
    const int64_t before = app->ResultsHeld();
    const json noFile = getFile("Grande.bin", &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(noFile.value("result", json()), 1);
    EXPECT_NE(noFile["args"][1]["v"][0].get<std::string>().find(kNoRoom), std::string::npos) << noFile.dump().substr(0, 300);
    EXPECT_EQ(app->ResultsHeld(), before);

    kept.clear();
    moved.Release();
    EXPECT_EQ(app->ResultsHeld(), 0);
    const json answered = records(3000000, &status);
    EXPECT_EQ(status, 200) << answered.dump().substr(0, 300);
    EXPECT_EQ(answered["packet"]["rows"][0][0].get<std::string>().size(), 3000000u);
    const json file = getFile("Grande.bin", &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(file["args"][1]["v"][1]["v"].get<std::string>().size(), size_t(6 * kMiB / 3 * 4));
    expectNothingHeld("after the answers");
}

// A file got holds its share for the file and its base64 reply while it is kept.
TEST_P(ResultShares, AFileGotHoldsItselfAndItsReply)
{
    putFile(QStringLiteral("Grande.bin"), QByteArray(3 * kMiB + 1, 'b'));
    SqlValues::ResultShare share;
    QList<Variant> args{Variant::arrayOf({Variant(QStringLiteral("GetFile")), Variant(QStringLiteral("Grande.bin"))}),
                        Variant()};
    ASSERT_EQ(app->Call(session, QStringLiteral("Generic"), args, &share).toInt(), 0);
    EXPECT_EQ(args[1].at(1).toBytes().size(), 3 * kMiB + 1);
    EXPECT_GE(share.Held(), (3 * kMiB + 1) * 7 / 3);
    EXPECT_EQ(app->ResultsHeld(), share.Held());
    share.Release();
    EXPECT_EQ(app->ResultsHeld(), 0);
    // Without a place to keep it, the share ends with the call.
    ASSERT_EQ(app->Call(session, QStringLiteral("Generic"), args).toInt(), 0);
    EXPECT_EQ(app->ResultsHeld(), 0);
}

// Over HTTP the share ends once the connection holds the reply: a reply its client does not
// read is counted by the connection alone; answers, refusals and clients gone leave nothing.
TEST_P(ResultShares, RepliesHandedOverGiveTheirShareBack)
{
    int status = 0;
    records(3000000, &status);
    EXPECT_EQ(status, 200);
    expectNothingHeld("after an answer");

    // Past the row cap (SQLite's printf answers null past its length limit; a blob fails).
    const QString overTheCap = GetParam() ? textRow(9 * kMiB) : QStringLiteral("SELECT zeroblob(%1) AS X").arg(9 * kMiB);
    const json tooLarge = call({{"provider", "DtsPTemporal"}, {"command", overTheCap.toStdString()}}, &status);
    EXPECT_EQ(status, 422) << tooLarge.dump().substr(0, 300);
    EXPECT_NE(tooLarge.value("error", std::string()).find("excede"), std::string::npos) << tooLarge.dump().substr(0, 300);
    expectNothingHeld("after a refusal");

    const std::string request =
        RawPost("/v1/records", json{{"session", token.toStdString()}, {"provider", "DtsPTemporal"},
                                    {"command", textRow(3000000).toStdString()}}.dump(),
                "Authorization: Bearer " + token.toStdString() + "\r\n");
    {
        Sockets unread;
        unread.fds.push_back(ConnectFrom("127.0.0.1", port, 4096));
        ASSERT_GE(unread.fds[0], 0);
        ASSERT_TRUE(SendText(unread.fds[0], request));
        EXPECT_TRUE(eventually([this] { return http->HeldBytes() > 3000000; }));
        EXPECT_EQ(app->ResultsHeld(), 0) << "the reply waits in the connection";
    }
    expectNothingHeld("after a reader that did not read");

    {
        Sockets gone;
        for (int k = 0; k < 4; ++k) {
            gone.fds.push_back(ConnectFrom("127.0.0.1", port));
            ASSERT_GE(gone.fds.back(), 0);
            ASSERT_TRUE(SendText(gone.fds.back(), request));
        }
    }
    expectNothingHeld("after clients gone");
    records(10, &status);
    EXPECT_EQ(status, 200);
}

INSTANTIATE_TEST_SUITE_P(Server, ResultShares, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });

} // namespace
