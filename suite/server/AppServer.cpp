/*
 * Serves client requests on one data folder: sessions, SQL, stored files, settings text and place
 * names. Login gives a token, session() turns it into a Session, and the GetRecords and Call
 * overloads that take a Session skip that check. Call picks a method by name, and Generic picks
 * again by element 0 of its array. With SQLite, sessions live in m_sessions under m_mutex and
 * files in the folder store; otherwise both go through PgStore. Session and GetRecords failures
 * are thrown, while Generic, EjecutarSQL, DiviPol and PutFileText turn an Exception into a message
 * and answer 1.
 */
#include "suite/server/AppServer.h"

#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"
#include "suite/server/LogText.h"
#include "suite/server/db/ClientStatements.h"
#include "suite/server/db/PgStore.h"
#include "suite/server/db/SqlStatement.h"
#include "suite/server/db/SqlValues.h"
#include "suite/server/db/SqliteGuard.h"
#include "suite/server/db/UserStore.h"
#include "suite/server/wire/FilePutText.h"
#include "suite/server/wire/JsonWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

namespace {

// The closed list that IsProvider checks, and so the names GetRecords accepts. It is built once,
// on first use, and a reference is handed out.
const QStringList& providerNames()
{
    static const QStringList names = {
        QStringLiteral("DtsPTemporal"), QStringLiteral("DtsPGnEmpre"),
        QStringLiteral("DtsPNmContr"), QStringLiteral("DtsPBiEmple"), QStringLiteral("DtsPBiCargo"),
        QStringLiteral("DtsPNmMdeja"), QStringLiteral("DtsPGnNivel"), QStringLiteral("DtsPNmAcumu"),
        QStringLiteral("DtsPNmConce"), QStringLiteral("DtsPNmCesan"), QStringLiteral("DtsPNmHsuel"),
        QStringLiteral("DtsPNmNoved"), QStringLiteral("DtsPBiTexcr"), QStringLiteral("DtsPNmAcumuRes"),
        QStringLiteral("DtsPNmAcumuResRetro"), QStringLiteral("DtsPEntSalu"), QStringLiteral("DtsPEntPens"),
        QStringLiteral("DtsPNmtprot"), QStringLiteral("DtsPNmConceReaj"), QStringLiteral("DtsPNmParco"),
        QStringLiteral("DtsPNmAutol"), QStringLiteral("DtsPNmEntid"), QStringLiteral("DtsPNmCuent"),
        QStringLiteral("DtsPError"), QStringLiteral("DtsPGnDloge"),
    };
    return names;
}

// Ignores case, so a client that sends "getfile" still reaches "GetFile".
bool sameName(const QString& a, const char16_t* b)
{
    return a.compare(QString::fromUtf16(b), Qt::CaseInsensitive) == 0;
}

// The first keyword of a statement, past blanks, comments and opening parentheses.
QString firstKeyword(const QString& sql)
{
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == u'(') {
            ++i;
        } else if (sql[i] == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A line comment on the last line has no newline after it, so the scan then jumps to
            // the end of the text.
            const int j = sql.indexOf(u'\n', i);
            i = j < 0 ? n : j + 1;
        } else if (sql[i] == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int j = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = j < 0 ? n : j + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && (sql[j].isLetter() || sql[j] == u'_'))
        ++j;
    return sql.mid(i, j - i).toUpper();
}

// The results of a call as a one-dimensional array whose element 0 is the message.
Variant replyArray(const QString& message, const QList<Variant>& results = {})
{
    // An empty message means success: replyArray(QString(), {x}) gives ["", x], and a bare error
    // gives a single element.
    QList<Variant> items;
    items.reserve(results.size() + 1);
    items.append(Variant(message));
    items.append(results);
    return Variant::arrayOf(items);
}

// Guards s_shared. The map holds weak pointers, so it does not keep a server alive once its last
// user has let go of it.
std::mutex s_sharedMutex;
std::map<QString, std::weak_ptr<AppServer>> s_shared;

} // namespace

// Members are built in the order the class declares them: m_settings must come first because the
// others read it, and m_db before m_clients, which works on it. The throttle gets a connection
// source only when the database is not SQLite; with SQLite it receives an empty function.
AppServer::AppServer(const QString& dataDir)
    : m_settings(ServerSettings::Load(dataDir)),
      m_db(m_settings),
      m_clients(m_db, m_settings),
      m_files(m_settings.fileStoreDir(), m_settings.maxFileSize, m_settings.bareFolder),
      m_throttle(m_settings.loginMaxFailures, m_settings.loginLockout,
                 m_db.isSQLite() ? std::function<QSqlDatabase()>() : [this] { return m_db.server(); })
{
    // sodium_init answers 1 when the library is already initialised, so a second server in the
    // process passes; only a negative answer is a failure.
    if (sodium_init() < 0)
        throw EServerError(QStringLiteral("No se pudo iniciar la biblioteca criptográfica"));
    UserStore::SetConcurrentHashes(m_settings.concurrentHashes);
    if (m_db.isSQLite()) {
        // A log left long by a server that stopped without closing is emptied and cut to nothing.
        QSqlDatabase db = m_db.server();
        QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // SQLite's statements fail with "out of memory" rather than take the server past its ceiling.
        SqliteGuard::SetHeapLimit(m_settings.maxMemory / 8);
        // The callback reads a user's current credential stamp from the users' database. It uses
        // m_db through this, which holds because m_stamps is declared after m_db and so is
        // destroyed before it.
        m_stamps = std::make_unique<UserStamps>(m_settings.usersFile(), [this](const QString& user) {
            QSqlDatabase db = m_db.users();
            return UserStore::Stamp(db, user);
        });
    }
}

AppServer::~AppServer() = default;

// Finds the live server for a folder or builds one, so callers must hold the returned pointer for
// as long as they use it.
std::shared_ptr<AppServer> AppServer::Shared(const QString& dataDir)
{
    QFileInfo info(dataDir);
    // The canonical path resolves links and "..", so two spellings of one folder share a server.
    // It is empty for a folder that does not exist yet, hence the absolute path in that case.
    const QString key = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    // Held through the construction as well, so two threads asking for the same folder at once
    // cannot build two servers on it. If the constructor throws, nothing is stored and the next
    // call tries again.
    std::lock_guard lock(s_sharedMutex);
    auto it = s_shared.find(key);
    if (it != s_shared.end())
        if (auto existing = it->second.lock())
            return existing;
    auto server = std::make_shared<AppServer>(key);
    s_shared[key] = server;
    return server;
}

bool AppServer::IsProvider(const QString& name)
{
    return providerNames().contains(name, Qt::CaseInsensitive);
}

void AppServer::SetLogSink(std::function<void(const QString&)> sink)
{
    QMutexLocker lock(&m_mutex);
    m_log = std::move(sink);
}

// Must not be called with m_mutex held, since it takes that mutex itself and the mutex is not
// recursive.
void AppServer::log(const QString& line)
{
    std::function<void(const QString&)> sink;
    {
        QMutexLocker lock(&m_mutex);
        // The sink is copied under the lock and called outside it, so a slow sink does not hold up
        // the sessions, and one that calls SetLogSink does not deadlock.
        sink = m_log;
    }
    const QString stamped = QDateTime::currentDateTime().toString(Qt::ISODate) + u' ' + line;
    if (sink)
        sink(stamped);
    else
        std::fprintf(stderr, "zumbek-appserver: %s\n", stamped.toLocal8Bit().constData());
}

// The order matters: the throttle's Begin, then the password check, then Failed or Succeeded on
// the attempt, and only then a token. Refusals are logged and thrown as EServerError.
QString AppServer::Login(const QString& user, const QString& password, const QString& serverName,
                         const QString& address, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    const QString name = user.trimmed();
    // One point in time bounds both waits, the throttle's and the password check's, so the second
    // gets only what the first has left.
    const auto until = deadline ? *deadline : std::chrono::steady_clock::now() + std::chrono::seconds(m_settings.requestDeadline);
    const QString who = QStringLiteral("usuario \"%1\" desde %2").arg(LogText(name), LogText(address));
    std::optional<LoginThrottle::Attempt> attempt;
    try {
        attempt.emplace(m_throttle.Begin(name, address, until));
    } catch (const EServerError&) {
        log(QStringLiteral("inicio de sesión bloqueado: ") + who);
        throw;
    }
    std::optional<QString> stamp;
    {
        QSqlDatabase db = m_db.users();
        stamp = UserStore::Check(db, name, password, until);
    }
    // A blank name is refused even if the check gave a stamp. Both cases get the same message, so
    // the client does not learn whether the user exists.
    if (!stamp || name.isEmpty()) {
        attempt->Failed();
        log(QStringLiteral("inicio de sesión fallido: ") + who);
        throw EServerError(QStringLiteral("Error: usuario o contraseña incorrectos"));
    }
    attempt->Succeeded();
    const QString token = UserStore::RandomHex(32);
    Session s;
    s.user = name;
    // Keeps what precedes the first dot: "ZTalvorn.ZTalvornDmr" gives "ZTalvorn". Together with
    // the user it is the key of the settings row in IniServidor.
    s.program = serverName.section(u'.', 0, 0).trimmed();
    // Kept so that later requests can tell whether the user's credentials have changed since this
    // login.
    s.stamp = *stamp;
    s.lastUsed = std::chrono::steady_clock::now();
    // Without SQLite the session is kept in the database and m_sessions stays empty, so session()
    // and Logout branch on the same condition.
    if (!m_db.isSQLite()) {
        QSqlDatabase db = m_db.server();
        PgStore::OpenSession(db, token, s.user, s.program, s.stamp);
        return token;
    }
    QMutexLocker lock(&m_mutex);
    m_sessions.insert(token, s);
    return token;
}

// With SQLite, a token that is unknown or already closed is simply ignored.
void AppServer::Logout(const QString& token)
{
    if (!m_db.isSQLite()) {
        QSqlDatabase db = m_db.server();
        PgStore::CloseSession(db, token);
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_sessions.remove(token);
}

std::optional<AppServer::Session> AppServer::FindSession(const QString& token)
{
    // Turns the refusal into an empty answer for callers that ask rather than demand; other kinds
    // of exception still pass through.
    try {
        return session(token);
    } catch (const EServerError&) {
        return std::nullopt;
    }
}

// Throws EServerError unless the session is good. With SQLite it works in two locked steps with
// the stamp lookup between them; otherwise TouchSession does the check in the database.
AppServer::Session AppServer::session(const QString& token)
{
    const QString invalid = QStringLiteral("Error: sesión no válida; inicie sesión en el servidor de aplicaciones");
    if (!m_db.isSQLite()) {
        Session s;
        QSqlDatabase db = m_db.server();
        if (token.isEmpty() || !PgStore::TouchSession(db, token, m_settings.sessionIdleTimeout, s.user, s.program))
            throw EServerError(invalid);
        // Only user and program are filled in here; stamp and lastUsed keep their default values.
        return s;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto idle = std::chrono::seconds(m_settings.sessionIdleTimeout);
    QMutexLocker lock(&m_mutex);
    auto it = m_sessions.find(token);
    if (token.isEmpty() || it == m_sessions.end())
        throw EServerError(invalid);
    // A session idle for exactly the limit is still good: with a limit of 600 seconds it expires
    // just after the 600th. It is erased here, so a second try with the same token gets the
    // general message instead.
    if (now - it->lastUsed > idle) {
        m_sessions.erase(it);
        throw EServerError(QStringLiteral(
            "Error: sesión no válida (venció por inactividad); inicie sesión en el servidor de aplicaciones"));
    }
    // Copied because the iterator may not be used once the lock is released: another thread can
    // insert or erase meanwhile.
    const Session found = *it;
    // The stamp lookup may go to the database, so it runs unlocked and other requests need not
    // wait for it.
    lock.unlock();
    // The user may have been removed or given a new password by another process.
    const std::optional<QString> stamp = m_stamps->Stamp(found.user);
    lock.relock();
    // Looked up afresh, since a logout may have closed the session while the lock was released.
    // Without this the old iterator could point at a removed entry.
    it = m_sessions.find(token);
    if (it == m_sessions.end())
        throw EServerError(invalid);
    // No stamp, or one different from that at login, closes the session, so the user has to log in
    // again.
    if (!stamp || *stamp != it->stamp) {
        m_sessions.erase(it);
        throw EServerError(QStringLiteral(
            "Error: sesión no válida (cambiaron las credenciales del usuario); inicie sesión en el servidor de aplicaciones"));
    }
    // The touch comes last, so a refused request does not prolong a session. The time is the one
    // read on entry, before the stamp lookup.
    it->lastUsed = now;
    return *it;
}

// Counts QString's UTF-16 units, not bytes; a text exactly at the maximum passes.
void AppServer::checkLength(const QString& sql) const
{
    if (sql.size() > m_settings.maxSqlLength)
        throw EServerError(QStringLiteral(
            "Error: la sentencia SQL tiene %1 caracteres, más que el máximo del servidor de %2").arg(sql.size()).arg(m_settings.maxSqlLength));
}

TDataPacket AppServer::GetRecords(const QString& token, const QString& providerName,
                                  const QString& commandText, const QList<TParamValue>& params)
{
    return GetRecords(session(token), providerName, commandText, params);
}

// Refuses from the cheapest check to the dearest: provider name, length, first keyword,
// parameters, and only then the read. The provider name selects no statement; it has to be on the
// list and appears in the messages.
TDataPacket AppServer::GetRecords(const Session&, const QString& providerName, const QString& commandText,
                                  const QList<TParamValue>& params, SqlValues::ResultShare* keep)
{
    if (!IsProvider(providerName))
        throw EServerError(QStringLiteral("Error: el servidor de aplicaciones no tiene el proveedor \"%1\"")
                               .arg(providerName));
    const auto readOnly = [&providerName] {
        return EServerError(QStringLiteral("Error: el proveedor \"%1\" sólo admite consultas de lectura").arg(providerName));
    };
    checkLength(commandText);
    const SqlStatement st = SqlStatement::Parsed(commandText);
    const QString keyword = firstKeyword(st.sql);
    if (keyword.isEmpty())
        throw EServerError(QStringLiteral("Error: el proveedor \"%1\" no recibió ninguna sentencia").arg(providerName));
    // Looks at the first keyword only: "(select 1)" passes as SELECT, while "update ..." is
    // refused before a parameter is looked up.
    if (keyword != u"SELECT" && keyword != u"WITH" && keyword != u"VALUES")
        throw readOnly();

    const bool sqlite = m_db.isSQLite();
    QList<QVariant> values;
    values.reserve(st.markers.size());
    // Values are gathered by marker, in the order of st.markers, so a name that occurs twice there
    // is bound twice. Names match without regard to case, the first match wins, and a parameter
    // that no marker names is ignored.
    for (const QString& marker : st.markers) {
        const TParamValue* found = nullptr;
        for (const TParamValue& p : params)
            if (p.name.compare(marker, Qt::CaseInsensitive) == 0) {
                found = &p;
                break;
            }
        if (!found)
            throw EServerError(QStringLiteral("Error: falta el valor del parámetro \"%1\"").arg(marker));
        values.append(SqlValues::ToSql(found->value, found->dataType, sqlite, marker));
    }

    return m_clients.Read(st, values, providerName, keep);
}

Variant AppServer::Call(const QString& token, const QString& method, QList<Variant>& args)
{
    return Call(session(token), method, args);
}

// Results go back through args, whose slots depend on the method. An unknown method throws instead
// of answering 1.
Variant AppServer::Call(const Session& s, const QString& method, QList<Variant>& args, SqlValues::ResultShare* keep)
{
    // Fills a short list with empty values, so the indexes used below exist even when the client
    // sent fewer arguments. It must run before references such as args[0] are passed on.
    auto ensureArgs = [&](int count) {
        while (args.size() < count)
            args.append(Variant());
    };
    if (sameName(method, u"Generic")) {
        ensureArgs(2);
        const int answer = Generic(s, args[0], args[1], keep);
        // A stored file does not travel back to the client with the arguments.
        if (args[0].IsArray() && args[0].Count() > 0 && sameName(args[0].at(args[0].LowBound()).toString(), u"PutFile"))
            args[0] = Variant();
        return Variant(answer);
    }
    if (sameName(method, u"IniServidor")) {
        // Direct form: (in array by reference, out array by reference).
        ensureArgs(2);
        // Puts the function name in front, as Generic expects: an argument ["G", text] becomes
        // ["IniServidor", "G", text]. A single value counts as a one-element list.
        QList<Variant> in{Variant(QStringLiteral("IniServidor"))};
        if (args[0].IsArray())
            in.append(args[0].items());
        else if (!args[0].IsEmptyOrNull())
            in.append(args[0]);
        return Variant(Generic(s, Variant::arrayOf(in), args[1]));
    }
    if (sameName(method, u"EjecutarSQL")) {
        ensureArgs(3);
        QString message;
        const int answer = EjecutarSQL(args[0], message);
        // A statement run this way returns no rows, so the result slot gets an empty array (bounds
        // 0 to -1) whether it succeeded or not.
        args[1] = Variant::createArray(0, -1);
        args[2] = Variant(message);
        return Variant(answer);
    }
    if (sameName(method, u"BuscarFechaServidor"))
        return Variant::fromDate(Now());
    if (sameName(method, u"DiviPol")) {
        ensureArgs(3);
        QString message;
        const int answer = DiviPol(args[0], args[1], message);
        args[2] = Variant(message);
        return Variant(answer);
    }
    throw EServerError(QStringLiteral("Error: el servidor de aplicaciones no tiene el método \"%1\"").arg(method));
}

// Answers 0 or 1 and leaves in out an array whose element 0 is the message. An Exception raised by
// a function becomes such a reply, so it does not reach the caller.
int AppServer::Generic(const Session& s, const Variant& in, Variant& out, SqlValues::ResultShare* keep)
{
    if (!in.IsArray() || in.Count() < 1) {
        out = replyArray(QStringLiteral("Error: la función genérica requiere un arreglo con el nombre de la función"));
        return 1;
    }
    const QList<Variant> items = in.items();
    const QString function = items[0].toString();
    try {
        if (sameName(function, u"PutFile")) {
            // The layout is name, an element not read here, remote name, contents; the contents
            // must be an array, or the file is refused.
            if (items.size() < 4 || !items[3].IsArray()) {
                out = replyArray(QStringLiteral("Error: PutFile requiere el nombre remoto y el contenido del archivo"));
                return 1;
            }
            const QByteArray contents = items[3].toBytes();
            storeFile(items[2].toString(), contents.size(), PiecesOf(contents));
            out = replyArray(QString());
            return 0;
        }
        if (sameName(function, u"GetFile")) {
            if (items.size() < 2) {
                out = replyArray(QStringLiteral("Error: GetFile requiere el nombre remoto del archivo"));
                return 1;
            }
            // Used when the caller passes no keep: the budget share then lasts only until this
            // branch returns, after the reply has been built.
            SqlValues::ResultShare local;
            const QByteArray bytes = getFile(items[1].toString(), keep ? *keep : local);
            out = replyArray(QString(), {Variant(bytes)});
            return 0;
        }
        if (sameName(function, u"IniServidor")) {
            QList<Variant> results;
            // The function name is dropped, so IniServidor sees the operation letter at index 0.
            const int answer = IniServidor(s, items.mid(1), results);
            out = replyArray(QString(), results);
            return answer;
        }
    } catch (const Exception& e) {
        // The reply is now only a message, so the budget taken for the file is given back at once
        // rather than when the caller is done.
        if (keep)
            keep->Release();
        out = replyArray(e.Message());
        return 1;
    }
    out = replyArray(QStringLiteral("Error: función desconocida \"%1\"").arg(function));
    return 1;
}

QByteArray AppServer::getFile(const QString& name, SqlValues::ResultShare& share)
{
    // The file and its reply's base64 text are held against the results' budget before the
    // file is read; one that does not fit now is refused with a "try again".
    share = m_clients.Share();
    // The store calls this with the file's size. A file of 3000 bytes covers 7000: itself plus the
    // 4000 characters of its base64 text.
    const auto hold = [&share](qint64 size) { share.Cover(size + qint64(JsonWriter::Base64Length(size_t(size)))); };
    if (!m_db.isSQLite()) {
        // Files that the set-up or an administrator placed in the folder are read from there
        // when the database has none of that name.
        QSqlDatabase db = m_db.server();
        // The database is asked first, under the key that storeFile also uses, so a stored file
        // wins over one of the same name in the folder.
        if (std::optional<QByteArray> stored = PgStore::GetFile(db, m_files.Key(name), hold))
            return *stored;
    }
    return m_files.Get(name, hold);
}

void AppServer::storeFile(const QString& name, qint64 size, const FilePieces& pieces)
{
    if (m_db.isSQLite()) {
        m_files.Put(name, size, pieces);
        return;
    }
    // The size is checked before the database connection is requested, since PgStore is not given
    // the file store's limit.
    m_files.CheckSize(name, size);
    QSqlDatabase db = m_db.server();
    PgStore::PutFile(db, m_files.Key(name), size, pieces);
}

int AppServer::PutFileText(const Session&, const QString& remoteName, std::string_view base64, Variant& out)
{
    try {
        // The decoded size is worked out first because the store needs it up front; the pieces are
        // then decoded while they are written, so this method never builds the whole decoded file
        // in memory.
        storeFile(remoteName, FilePutText::DecodedSize(base64),
                  [base64](const PieceWriter& write) { return FilePutText::Decode(base64, write); });
    } catch (const Exception& e) {
        out = replyArray(e.Message());
        return 1;
    }
    out = replyArray(QString());
    return 0;
}

// L reads and G saves the text for the session's user and program; case and surrounding blanks in
// the letter do not matter. Failures are thrown, and Generic makes the reply from them.
int AppServer::IniServidor(const Session& s, const QList<Variant>& in, QList<Variant>& results)
{
    const QString op = in.isEmpty() ? QString() : in[0].toString().trimmed().toUpper();
    if (op == u"L") {
        QSqlDatabase db = m_db.server();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT TEXTO FROM ZB_INISRV WHERE NOM_USUA = ? AND NOM_PROG = ?"));
        q.addBindValue(s.user);
        q.addBindValue(s.program);
        if (!q.exec())
            throw EServerError(QStringLiteral("Error al leer la configuración: %1").arg(ErrorText(q)));
        // A user with no saved row gets an empty text, not an error, as on a first run.
        results = {Variant(q.next() ? q.value(0).toString() : QString())};
        return 0;
    }
    if (op == u"G") {
        // G without a text argument saves an empty one.
        const QVariant text = in.size() > 1 ? QVariant(in[1].toString()) : QVariant(QString());
        QSqlDatabase db = m_db.server();
        if (!db.transaction())
            throw EServerError(QStringLiteral("Error al guardar la configuración: %1").arg(db.lastError().text()));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE ZB_INISRV SET TEXTO = ? WHERE NOM_USUA = ? AND NOM_PROG = ?"));
        q.addBindValue(text);
        q.addBindValue(s.user);
        q.addBindValue(s.program);
        bool ok = q.exec();
        // The update touched no row, so none exists yet and one is inserted in the same
        // transaction. The values are bound again because the insert takes them in another order:
        // user, program, text.
        if (ok && q.numRowsAffected() <= 0) {
            q.prepare(QStringLiteral("INSERT INTO ZB_INISRV (NOM_USUA, NOM_PROG, TEXTO) VALUES (?, ?, ?)"));
            q.addBindValue(s.user);
            q.addBindValue(s.program);
            q.addBindValue(text);
            ok = q.exec();
        }
        if (!ok) {
            // The error text is taken before the rollback, so what is reported is the statement's
            // own failure.
            const QString why = ErrorText(q);
            db.rollback();
            throw EServerError(QStringLiteral("Error al guardar la configuración: %1").arg(why));
        }
        if (!db.commit()) {
            db.rollback();
            throw EServerError(QStringLiteral("Error al guardar la configuración: %1").arg(db.lastError().text()));
        }
        return 0;
    }
    throw EServerError(QStringLiteral("Error: operación de IniServidor no válida \"%1\"; use L o G").arg(op));
}

// Takes [statement, value1, value2, ...] with the values in the order of st.names, unlike
// GetRecords, which matches them by name. On failure the message carries the reason and the answer
// is 1.
int AppServer::EjecutarSQL(const Variant& in, QString& message)
{
    try {
        if (!in.IsArray() || in.Count() < 1)
            throw EServerError(QStringLiteral("Error: EjecutarSQL requiere un arreglo con la sentencia"));
        const QList<Variant> items = in.items();
        const QString text = items[0].toString();
        checkLength(text);
        const SqlStatement st = SqlStatement::Parsed(text);
        if (firstKeyword(st.sql).isEmpty())
            throw EServerError(QStringLiteral("Error: EjecutarSQL no recibió ninguna sentencia"));
        const int given = int(items.size()) - 1;
        // With values missing, names[given] is the first name left without one: one value for
        // names A and B reports B.
        if (given < st.names.size())
            throw EServerError(QStringLiteral("Error: falta el valor del parámetro \"%1\"").arg(st.names[given]));
        if (given > st.names.size())
            throw EServerError(QStringLiteral("Error: la sentencia tiene %1 parámetros y se recibieron %2 valores")
                                   .arg(st.names.size()).arg(given));
        const bool sqlite = m_db.isSQLite();
        QList<QVariant> values;
        for (const QString& marker : st.markers) {
            // The value comes from the marker's position among the names, plus one because element
            // 0 is the statement. With names A, B and markers A, B, A, the values 10 and 20 are
            // bound as 10, 20, 10.
            const int k = st.indexOfName(marker);
            values.append(SqlValues::ToSql(items[k + 1], TFieldType::ftUnknown, sqlite, marker));
        }
        m_clients.Execute(st, values);
        message.clear();
        return 0;
    } catch (const Exception& e) {
        message = e.Message();
        return 1;
    }
}

// Turns one to four codes, from country downwards, into one name per code. Given [1, 2, 3] it
// looks up country 1, then (1, 2, 0, 0), then (1, 2, 3, 0) in GN_DIVIP, and out gets three names.
int AppServer::DiviPol(const Variant& in, Variant& out, QString& message)
{
    try {
        QList<Variant> codes;
        // A single value that is not an array counts as one code. An empty one leaves the list
        // empty and is refused below, whereas a null goes on and becomes code 0.
        if (in.IsArray())
            codes = in.items();
        else if (!in.IsEmpty())
            codes = {in};
        if (codes.isEmpty() || codes.size() > 4)
            throw EServerError(QStringLiteral("Error: DiviPol requiere de uno a cuatro códigos"));
        QList<qlonglong> c;
        for (const Variant& v : std::as_const(codes)) {
            if (v.IsEmptyOrNull()) {
                c.append(0);
                continue;
            }
            // The conversion error is replaced by one that quotes the offending code, so the
            // client can tell which value was wrong.
            try {
                c.append(qlonglong(v.toInt64()));
            } catch (const Exception&) {
                throw EServerError(QStringLiteral("Error: DiviPol recibió un código no numérico \"%1\"").arg(v.toString()));
            }
        }
        // Padded to four so that c can be indexed at any level; the loop below still runs over the
        // codes received, so the padding adds no names.
        while (c.size() < 4)
            c.append(0);
        QSqlDatabase db = m_db.server();
        QList<Variant> names;
        for (int level = 0; level < codes.size(); ++level) {
            // Code 0 means nothing was chosen at this level: it gives an empty name without a
            // query, and keeps the later names in their positions.
            if (c[level] == 0) {
                names.append(Variant(QString()));
                continue;
            }
            QSqlQuery q(db);
            if (level == 0) {
                q.prepare(QStringLiteral("SELECT NOM_PAIS FROM GN_PAISE WHERE COD_PAIS = ?"));
                q.addBindValue(c[0]);
            } else {
                q.prepare(QStringLiteral("SELECT NOM_MPIO FROM GN_DIVIP WHERE COD_PAIS = ? AND COD_DPTO = ?"
                                         " AND COD_MPIO = ? AND COD_LOCA = ?"));
                // Levels below the current one are bound as 0, which selects the row of the level
                // itself rather than one beneath it.
                for (int k = 0; k < 4; ++k)
                    q.addBindValue(k <= level ? c[k] : 0);
            }
            if (!q.exec())
                throw EServerError(QStringLiteral("Error en la sentencia SQL: %1").arg(ErrorText(q)));
            // A code with no row gives an empty name, not a failure.
            names.append(Variant(q.next() ? q.value(0).toString() : QString()));
        }
        out = Variant::arrayOf(names);
        message.clear();
        return 0;
    } catch (const Exception& e) {
        // Names already found are dropped, so on failure out is an empty array and not a partial
        // answer.
        out = Variant::createArray(0, -1);
        message = e.Message();
        return 1;
    }
}
