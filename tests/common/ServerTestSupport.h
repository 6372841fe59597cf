#pragma once

// Scratch data folders for the application-server tests: SQLite in a temporary folder, or a
// private database in the PostgreSQL cluster named by ZB_PG_CONNINFO.

#include "platform/Exception.h"
#include "suite/server/ServerDatabase.h"
#include "suite/server/ServerSettings.h"
#include "suite/server/SqlValues.h"
#include "suite/server/UserStore.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace zbtest {

inline QString pgConnInfo()
{
    return qEnvironmentVariable("ZB_PG_CONNINFO");
}

// A data folder with its database; the PostgreSQL database is dropped at the end.
class ScratchServer
{
public:
    explicit ScratchServer(bool postgres, int64_t maxFileSize = 64LL * 1024 * 1024)
        : m_postgres(postgres)
    {
        m_settings.dataDir = m_dir.path();
        m_settings.maxFileSize = maxFileSize;
        m_settings.threads = 4;
        if (postgres) {
            m_dbName = QStringLiteral("zbt_") + QUuid::createUuid().toString(QUuid::Id128);
            admin([&](QSqlQuery& q) { exec(q, QStringLiteral("CREATE DATABASE %1").arg(m_dbName)); });
            m_settings.engine = ServerSettings::Engine::PostgreSQL;
            m_settings.connection = pgConnInfo() + QStringLiteral(" dbname=") + m_dbName;
        }
        m_settings.Save();
        QDir().mkpath(m_settings.fileStoreDir());
    }

    ~ScratchServer()
    {
        if (m_postgres)
            admin([&](QSqlQuery& q) { q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_dbName)); });
    }

    const QString& dir() const { return m_settings.dataDir; }
    const ServerSettings& settings() const { return m_settings; }
    bool postgres() const { return m_postgres; }
    // Column type of dates for this engine's test tables.
    QString dateType() const { return m_postgres ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATE"); }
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
        withDb([&](QSqlDatabase& db) { UserStore::SetUser(db, name, password); });
    }

    // A date as this engine stores it.
    QVariant date(TDateTime serial) const
    {
        return SqlValues::ToSql(Variant::fromDate(serial), TFieldType::ftDateTime, !m_postgres, QStringLiteral("d"));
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

    void admin(const std::function<void(QSqlQuery&)>& job)
    {
        const QString name = QStringLiteral("zbadmin_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(pgConnInfo());
            if (!db.open())
                throw EServerError(db.lastError().text());
            QSqlQuery q(db);
            job(q);
            q.clear();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    static void exec(QSqlQuery& q, const QString& sql)
    {
        if (!q.exec(sql))
            throw EServerError(q.lastError().text());
    }

    QTemporaryDir m_dir;
    ServerSettings m_settings;
    bool m_postgres;
    QString m_dbName;
};

} // namespace zbtest
