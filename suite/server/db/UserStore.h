#pragma once

#include "suite/server/store/ServerSettings.h"

#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <optional>

// Users of the server and their libsodium password hashes, in a store that no client channel
// reaches: on SQLite the file users.sqlite of the data folder (owner only), on PostgreSQL the
// table ZB_USERS of the schema zumbek_priv, granted to no client role.
namespace UserStore {

using Deadline = std::chrono::steady_clock::time_point;

// Hashing takes 64 MiB and a good part of a second: at most this many (by default 4) run at
// once in the process, the others wait their turn.
void SetConcurrentHashes(int count);

QString HashPassword(const QString& password);
// bytes random bytes in hex, from the system's secure source.
QString RandomHex(int bytes);
// Raises EServerError when its turn to hash does not come before deadline.
bool VerifyPassword(const QString& hash, const QString& password, Deadline deadline = Deadline::max());

// The users' table as the store's connection names it.
QString Table(const QSqlDatabase& db);

// Creates the store's table when missing and moves into it the users that older versions
// kept in the data database (whose table is then dropped). Raises EServerError on failure.
void Prepare(QSqlDatabase& db, const ServerSettings& settings);

// Adds the user or replaces its password; either way the user gets a new credential stamp,
// which ends the sessions opened with the old one. Raises EServerError on failure.
void SetUser(QSqlDatabase& db, const QString& name, const QString& password);
// Removes the user (and so its sessions). Raises EServerError when there is none.
void RemoveUser(QSqlDatabase& db, const QString& name);
// The user's credential stamp when the user exists and the password matches its hash. An
// unknown user costs the same work as a wrong password. Raises EServerError when the hashing
// queue does not let it in before deadline.
std::optional<QString> Check(QSqlDatabase& db, const QString& name, const QString& password,
                             Deadline deadline = Deadline::max());
// The user's credential stamp; none when the user does not exist.
std::optional<QString> Stamp(QSqlDatabase& db, const QString& name);

// Adds a user to a data folder's store, or removes one from it.
void AddUser(const ServerSettings& settings, const QString& name, const QString& password);
void RemoveUser(const ServerSettings& settings, const QString& name);

} // namespace UserStore
