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

    // The rows of the provider's query, read-only. With keep, the result's share of the
    // results' budget goes there, to be held until its reply has been handed over.
    TDataPacket Read(const SqlStatement& st, const QList<QVariant>& values, const QString& providerName,
                     SqlValues::ResultShare* keep = nullptr);
    // Runs the statement in a transaction of its own; its rows, if any, are not kept.
    void Execute(const SqlStatement& st, const QList<QVariant>& values);

    // An empty share of the results' budget, for other replies that hold much (files).
    SqlValues::ResultShare Share() { return {&m_resultsInFlight, limits().budget}; }
    // What the results and replies in flight hold of it now.
    int64_t Held() const { return m_resultsInFlight.load(); }

private:
    TDataPacket readSqlite(const SqlStatement& st, const QList<QVariant>& values, const QString& providerName,
                           SqlValues::ResultShare* keep);
    TDataPacket readPg(const SqlStatement& st, const QList<QVariant>& values, const QString& providerName,
                       SqlValues::ResultShare* keep);
    void executeSqlite(const SqlStatement& st, const QList<QVariant>& values);
    void executePg(const SqlStatement& st, const QList<QVariant>& values);

    SqlValues::ResultLimits limits();

    ServerDatabase& m_db;
    const ServerSettings& m_settings;
    std::atomic<int64_t> m_resultsInFlight{0};
};

// The engine's message of a failed query.
QString ErrorText(const QSqlQuery& q);
