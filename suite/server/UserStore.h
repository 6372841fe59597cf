#pragma once

#include "suite/server/ServerSettings.h"

#include <QSqlDatabase>
#include <QString>

// Users of the server and their libsodium password hashes, in a store that no client channel
// reaches: on SQLite the file users.sqlite of the data folder (owner only), on PostgreSQL the
// table ZB_USERS of the schema zumbek_priv, granted to no client role.
namespace UserStore {

QString HashPassword(const QString& password);
bool VerifyPassword(const QString& hash, const QString& password);

// The users' table as the store's connection names it.
QString Table(const QSqlDatabase& db);

// Creates the store's table when missing and moves into it the users that older versions
// kept in the data database (whose table is then dropped). Raises EServerError on failure.
void Prepare(QSqlDatabase& db, const ServerSettings& settings);

// Adds the user or replaces its password. Raises EServerError on failure.
void SetUser(QSqlDatabase& db, const QString& name, const QString& password);
// True when the user exists and the password matches its hash. An unknown user costs the
// same work as a wrong password.
bool Check(QSqlDatabase& db, const QString& name, const QString& password);

// Adds a user to a data folder's store.
void AddUser(const ServerSettings& settings, const QString& name, const QString& password);

} // namespace UserStore
