#pragma once

#include "platform/data/DataPacket.h"
#include "suite/server/db/ServerDatabase.h"
#include "suite/server/db/SqlStatement.h"
#include "suite/server/db/SqlValues.h"
#include "suite/server/store/ServerSettings.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <atomic>

// Runs the clients' statements on their channels: a provider's query on the reader, an
// EjecutarSQL statement on the writer. What a statement is and may do is decided by the engine
// (SQLite's compiler and authorizer, PostgreSQL's grammar, analysis and the channel's role);
// results are read row by row within the server's caps. Failures raise EServerError.
class ClientStatements
{
public:
    ClientStatements(ServerDatabase& db, const ServerSettings& settings) : m_db(db), m_settings(settings) {}

    // The rows of the provider's query, read-only.
    TDataPacket Read(const SqlStatement& st, const QList<QVariant>& values, const QString& providerName);
    // Runs the statement in a transaction of its own; its rows, if any, are not kept.
    void Execute(const SqlStatement& st, const QList<QVariant>& values);

private:
    TDataPacket readSqlite(const SqlStatement& st, const QList<QVariant>& values, const QString& providerName);
    TDataPacket readPg(const SqlStatement& st, const QList<QVariant>& values, const QString& providerName);
    void executeSqlite(const SqlStatement& st, const QList<QVariant>& values);
    void executePg(const SqlStatement& st, const QList<QVariant>& values);

    SqlValues::ResultLimits limits();

    ServerDatabase& m_db;
    const ServerSettings& m_settings;
    std::atomic<int64_t> m_resultsInFlight{0};
};

// The engine's message of a failed query.
QString ErrorText(const QSqlQuery& q);
