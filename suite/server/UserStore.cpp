/*
 * Hashes passwords with libsodium and keeps the hashes in ZB_USERS. SetUser stores what
 * HashPassword gives, and Check reads it back for VerifyPassword. Names are trimmed both when
 * stored and when checked, so " ana " and "ana" are one user, while passwords are taken exactly as
 * given.
 */
#include "suite/server/UserStore.h"

#include "platform/Exception.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

namespace UserStore {
namespace {

// The static runs sodium_init once, even if several threads arrive together, and remembers the
// result, so after a failure each later call raises too.
void ensureSodium()
{
    static const int ok = sodium_init();
    if (ok < 0)
        throw EServerError(QStringLiteral("No se pudo iniciar la biblioteca criptográfica"));
}

} // namespace

QString HashPassword(const QString& password)
{
    ensureSodium();
    QByteArray utf8 = password.toUtf8();
    // The text holds the salt and the cost limits beside the hash, so verifying needs nothing
    // else. The salt is random: hashing one password twice gives two different texts.
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, utf8.constData(), size_t(utf8.size()),
                                     crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Wiped before rc is tested, so that the copy is cleared on failure too.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        throw EServerError(QStringLiteral("No se pudo calcular el resumen de la contraseña"));
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& hash, const QString& password)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    QByteArray utf8 = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(h.constData(), utf8.constData(), size_t(utf8.size())) == 0;
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return ok;
}

void SetUser(QSqlDatabase& db, const QString& name, const QString& password)
{
    const QString user = name.trimmed();
    if (user.isEmpty())
        throw EServerError(QStringLiteral("Error: falta el nombre del usuario"));
    if (password.isEmpty())
        throw EServerError(QStringLiteral("Error: la contraseña no puede quedar vacía"));
    const QString hash = HashPassword(password);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE ZB_USERS SET HASH_CLAV = ? WHERE NOM_USUA = ?"));
    q.addBindValue(hash);
    q.addBindValue(user);
    if (!q.exec())
        throw EServerError(QStringLiteral("Error al guardar el usuario: %1").arg(q.lastError().text()));
    // No affected row means that the user does not exist yet, and the INSERT below adds it.
    if (q.numRowsAffected() > 0)
        return;
    q.prepare(QStringLiteral("INSERT INTO ZB_USERS (NOM_USUA, HASH_CLAV) VALUES (?, ?)"));
    q.addBindValue(user);
    q.addBindValue(hash);
    if (!q.exec())
        throw EServerError(QStringLiteral("Error al guardar el usuario: %1").arg(q.lastError().text()));
}

bool Check(QSqlDatabase& db, const QString& name, const QString& password)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT HASH_CLAV FROM ZB_USERS WHERE NOM_USUA = ?"));
    q.addBindValue(name.trimmed());
    if (!q.exec())
        throw EServerError(QStringLiteral("Error al validar el usuario: %1").arg(q.lastError().text()));
    if (!q.next())
        return false;
    return VerifyPassword(q.value(0).toString(), password);
}

} // namespace UserStore
