#pragma once

#include "suite/server/store/FileStore.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// With the PostgreSQL back end the sessions and the stored files live in the database (schema
// zumbek_priv, the owner's only), so that several servers on one database answer any client.
// Session tokens are kept as hashes. Every failure raises EServerError.
namespace PgStore {

// Creates the tables when missing (the login throttle's too).
void Prepare(QSqlDatabase& owner);

QString TokenHash(const QString& token);

// stamp is the user's credential stamp (UserStore::Check).
void OpenSession(QSqlDatabase& db, const QString& token, const QString& user, const QString& program,
                 const QString& stamp);
// Touches a session used within idleSeconds whose user still has the credentials it was
// opened with, and answers its user and program; false when there is none (a session that
// is idle or whose user was removed or given a new password is removed).
bool TouchSession(QSqlDatabase& db, const QString& token, int idleSeconds, QString& user, QString& program);
void CloseSession(QSqlDatabase& db, const QString& token);

// Files by their store key (FileStore::Key): one entry per name whatever its case.
void PutFile(QSqlDatabase& db, const QString& key, const QByteArray& contents);
// A file of size bytes sent to the database as its pieces come.
void PutFile(QSqlDatabase& db, const QString& key, qint64 size, const FilePieces& pieces);
// The stored file, none when there is none of that key: read in pieces of kFilePiece bytes in
// one snapshot, so that the connection never takes in more than a piece at a time. sized, when
// given, learns the file's size before it is read (and may refuse it).
std::optional<QByteArray> GetFile(QSqlDatabase& db, const QString& key,
                                  const std::function<void(qint64)>& sized = {});
constexpr int kFilePiece = 1 << 20;

} // namespace PgStore
