#pragma once

#include <QSqlDatabase>
#include <QString>

// Users of the server (table ZB_USERS) with libsodium password hashes.
namespace UserStore {

QString HashPassword(const QString& password);
bool VerifyPassword(const QString& hash, const QString& password);

// Adds the user or replaces its password. Raises EServerError on failure.
void SetUser(QSqlDatabase& db, const QString& name, const QString& password);
// True when the user exists and the password matches its hash.
bool Check(QSqlDatabase& db, const QString& name, const QString& password);

} // namespace UserStore
