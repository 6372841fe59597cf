#pragma once

// Scratch data folders for the application-server tests: SQLite in a temporary folder, or a
// private database in the PostgreSQL cluster named by ZB_PG_CONNINFO; demo data folders; bare
// databases of either engine.

#include "platform/values/Exception.h"
#include "suite/server/DataFolder.h"
#include "suite/server/db/Schema.h"
#include "suite/server/db/ServerDatabase.h"
#include "suite/server/db/SqlValues.h"
#include "suite/server/db/UserStore.h"
#include "suite/server/store/ServerSettings.h"

#include <QDir>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace zbtest {

inline QString pgConnInfo()
{
    return qEnvironmentVariable("ZB_PG_CONNINFO");
}

// The zumbek-appserver program of this build (or of ZB_BIN_DIR).
inline QString AppServerProgram()
{
    QString bin = qEnvironmentVariable("ZB_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(ZB_BINARY_DIR "/bin");
    return bin + QStringLiteral("/zumbek-appserver");
}

// Fills dir as a data folder with the demo data; the demo user's password is password.
inline void InitDemoFolder(const QString& dir, const QString& password)
{
    qputenv("ZUMBEK_DEMO_PASSWORD", password.toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("ZUMBEK_DEMO_PASSWORD"); });
    DataFolder::Init(dir, true);
}

// A private database in the PostgreSQL cluster, dropped at the end.
class PgDatabase
{
public:
    PgDatabase() : m_name(QStringLiteral("zbt_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        admin(QStringLiteral("CREATE DATABASE %1").arg(m_name), true);
    }
    ~PgDatabase() { admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name), false); }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    // Connection options that reach this database.
    QString connection() const { return pgConnInfo() + QStringLiteral(" dbname=") + m_name; }

private:
    // Runs one statement on the cluster's own database; with check, a failure raises EServerError.
    static void admin(const QString& sql, bool check)
    {
        const QString name = QStringLiteral("zbadmin_") + QUuid::createUuid().toString(QUuid::Id128);
        QString error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(pgConnInfo());
            if (!db.open()) {
                error = db.lastError().text();
            } else {
                QSqlQuery q(db);
                if (!q.exec(sql))
                    error = q.lastError().text();
                q.clear();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (check && !error.isEmpty())
            throw EServerError(error);
    }

    QString m_name;
};

// A database of one engine, opened directly: a temporary SQLite file, or a private schema in
// the PostgreSQL cluster (dropped at the end).
class EngineDb
{
public:
    explicit EngineDb(SqlEngine engine)
        : m_name(QStringLiteral("engine_test_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        if (engine == SqlEngine::SQLite) {
            m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            m_db.setDatabaseName(m_dir.filePath(QStringLiteral("zumbek.db")));
            m_ok = m_db.open();
            return;
        }
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_db.setConnectOptions(pgConnInfo());
        m_ok = m_db.open();
        if (m_ok) {
            m_pgSchema = QStringLiteral("zbt_") + QUuid::createUuid().toString(QUuid::Id128);
            QSqlQuery q(m_db);
            m_ok = q.exec(QStringLiteral("CREATE SCHEMA ") + m_pgSchema)
                   && q.exec(QStringLiteral("SET search_path TO ") + m_pgSchema);
        }
    }
    ~EngineDb()
    {
        if (!m_pgSchema.isEmpty()) {
            QSqlQuery q(m_db);
            q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
            q.exec(QStringLiteral("DROP SCHEMA ") + m_pgSchema + QStringLiteral(" CASCADE"));
        }
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    EngineDb(const EngineDb&) = delete;
    EngineDb& operator=(const EngineDb&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_db.lastError().text(); }
    QSqlDatabase& db() { return m_db; }
    // A path in the database's temporary folder.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_name;
    QString m_pgSchema;
    QSqlDatabase m_db;
    bool m_ok = false;
};

// A data folder with its settings and file store, without a schema; on PostgreSQL its
// database is a private one.
class ScratchServer
{
public:
    explicit ScratchServer(bool postgres, int64_t maxFileSize = 64LL * 1024 * 1024)
    {
        m_settings.dataDir = m_dir.path();
        m_settings.maxFileSize = maxFileSize;
        m_settings.threads = 4;
        if (postgres) {
            m_pg.emplace();
            m_settings.engine = ServerSettings::Engine::PostgreSQL;
            m_settings.connection = m_pg->connection();
        }
        m_settings.Save();
        QDir().mkpath(m_settings.fileStoreDir());
    }

    const QString& dir() const { return m_settings.dataDir; }
    const ServerSettings& settings() const { return m_settings; }
    bool postgres() const { return m_pg.has_value(); }
    // Column type of dates for this engine's test tables.
    QString dateType() const { return postgres() ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATE"); }
    QString realType() const { return QStringLiteral("DOUBLE PRECISION"); }

    // Runs statements (with "%DATE%" and "%REAL%" standing for the engine's types) directly.
    void run(const QStringList& statements, const QList<QList<QVariant>>& binds = {})
    {
        withDb([&](QSqlDatabase& db) {
            for (int k = 0; k < statements.size(); ++k) {
                QString sql = statements[k];
                sql.replace(QStringLiteral("%DATE%"), dateType()).replace(QStringLiteral("%REAL%"), realType());
                QSqlQuery q(db);
                if (k < binds.size() && !binds[k].isEmpty()) {
                    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
                    for (const QVariant& v : binds[k])
                        q.addBindValue(v);
                    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " in " << sql.toStdString();
                } else {
                    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
                }
            }
        });
    }

    // A single value read directly from the database.
    QVariant scalar(const QString& sql)
    {
        QVariant out;
        withDb([&](QSqlDatabase& db) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                out = q.value(0);
        });
        return out;
    }

    void addUser(const QString& name, const QString& password)
    {
        UserStore::AddUser(m_settings, name, password);
    }

    // A date as this engine stores it.
    QVariant date(TDateTime serial) const
    {
        return SqlValues::ToSql(Variant::fromDate(serial), TFieldType::ftDateTime, !postgres(), QStringLiteral("d"));
    }

private:
    void withDb(const std::function<void(QSqlDatabase&)>& job)
    {
        const QString name = QStringLiteral("zbtest_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = ServerDatabase::OpenDirect(m_settings, name, true);
            job(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QTemporaryDir m_dir;
    ServerSettings m_settings;
    std::optional<PgDatabase> m_pg;
};

} // namespace zbtest
