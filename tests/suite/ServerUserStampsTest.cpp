// Users' stamps kept in memory: the store is read again exactly when another connection wrote to it.
#include "suite/server/store/UserStamps.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// A users file of its own connection, written to as another process would.
struct Store
{
    // UserStamps is given this same path, so it watches the very file that run() writes to.
    QString file;
    // Qt keeps connections in one registry by name, and adding a name already taken replaces its
    // connection; a fresh UUID keeps stores apart.
    QString name = QStringLiteral("stamps_") + QUuid::createUuid().toString(QUuid::Id128);
    int reads = 0;

    explicit Store(const QString& path) : file(path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        run(QStringLiteral("CREATE TABLE ZB_USERS (NOM_USUA TEXT PRIMARY KEY, SELLO_CRED TEXT)"));
        run(QStringLiteral("INSERT INTO ZB_USERS VALUES ('ana', 'a1'), ('luis', 'l1')"));
    }
    ~Store()
    {
        // The handle is a temporary that ends with this statement, because Qt wants no
        // QSqlDatabase copy alive when removeDatabase runs. Passing false keeps the look-up from
        // opening the connection.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    void run(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(name));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // The function holds a pointer to this store, so the store has to outlive the UserStamps that
    // gets it; the tests declare the store first, so it is destroyed last.
    UserStamps::Reader reader()
    {
        return [this](const QString& user) -> std::optional<QString> {
            // Counted before the query, so a look-up that finds no row is a read too.
            ++reads;
            QSqlQuery q(QSqlDatabase::database(name));
            q.prepare(QStringLiteral("SELECT SELLO_CRED FROM ZB_USERS WHERE NOM_USUA = ?"));
            q.addBindValue(user);
            if (!q.exec() || !q.next())
                return std::nullopt;
            return q.value(0).toString();
        };
    }
};

} // namespace

TEST(UserStamps, ReadsTheStoreAgainOnlyAfterAWrite)
{
    QTemporaryDir tmp;
    Store store(tmp.filePath(QStringLiteral("users.sqlite")));
    UserStamps stamps(store.file, store.reader());
    const auto ana = QStringLiteral("ana");
    const auto luis = QStringLiteral("luis");

    struct Step
    {
        const char* what;
        QString write;  // run before the look-ups; none for nothing
        std::optional<QString> ana;
        int reads;  // of the store by the three look-ups of ana and one of luis
    };
    // The steps build on each other's rows, so their order matters. Two reads are one for ana and
    // one for luis, with ana's second and third look-ups answered from memory. Changing luis alone
    // still costs two, as one write makes both stamps be read again. "still removed" expects 0: a
    // missing user is remembered as well.
    const Step steps[] = {
        {"first look-ups", {}, QStringLiteral("a1"), 2},
        {"unchanged", {}, QStringLiteral("a1"), 0},
        {"a new stamp of the same length", QStringLiteral("UPDATE ZB_USERS SET SELLO_CRED = 'a2' WHERE NOM_USUA = 'ana'"),
         QStringLiteral("a2"), 2},
        {"another user's row", QStringLiteral("UPDATE ZB_USERS SET SELLO_CRED = 'l2' WHERE NOM_USUA = 'luis'"),
         QStringLiteral("a2"), 2},
        {"user removed", QStringLiteral("DELETE FROM ZB_USERS WHERE NOM_USUA = 'ana'"), std::nullopt, 2},
        {"still removed", {}, std::nullopt, 0},
        {"added again", QStringLiteral("INSERT INTO ZB_USERS VALUES ('ana', 'a3')"), QStringLiteral("a3"), 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (!s.write.isEmpty())
            store.run(s.write);
        const int before = store.reads;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(stamps.Stamp(ana), s.ana);
        EXPECT_TRUE(stamps.Stamp(luis).has_value());
        EXPECT_EQ(store.reads - before, s.reads);
    }
}

TEST(UserStamps, ReadsTheStoreEveryTimeBesideAWriteAheadLog)
{
    QTemporaryDir tmp;
    Store store(tmp.filePath(QStringLiteral("users.sqlite")));
    // With a write-ahead log the file's counter stands still.
    store.run(QStringLiteral("PRAGMA journal_mode=WAL"));
    store.run(QStringLiteral("UPDATE ZB_USERS SET SELLO_CRED = 'a3' WHERE NOM_USUA = 'ana'"));
    ASSERT_TRUE(QFile::exists(store.file + QStringLiteral("-wal")));
    UserStamps stamps(store.file, store.reader());
    const int before = store.reads;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(stamps.Stamp(QStringLiteral("ana")), QStringLiteral("a3"));
    // One read for each look-up, although nothing was written in between; beside a plain file the
    // same three would cost one.
    EXPECT_EQ(store.reads - before, 3);
}
