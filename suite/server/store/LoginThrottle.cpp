/*
 * Limits password guessing by keeping failures and attempts under way for a user key and an
 * address key. Begin hashes both keys and loops on tryBegin until the attempt is admitted, a lock
 * is found or the deadline passes; the Attempt it returns reports back through finish exactly
 * once. Both steps go through update, which loads the two counts, ages them with normalize,
 * applies a change and stores both or neither. The counts live in m_counts under m_mutex, or in a
 * database table under row locks.
 */
#include "suite/server/store/LoginThrottle.h"

#include "platform/values/Exception.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

#include <algorithm>

namespace {

// An address may fail this many times as often as one user.
constexpr int kAddressFactor = 4;
// Attempts under way that nobody ended (a server that stopped) are forgotten after this long.
constexpr qint64 kStaleMs = 120 * 1000;
// Keys kept in memory before the stale ones are swept.
constexpr qsizetype kSweepAbove = 10000;

// The kind prefix keeps a user and an address with the same text apart. The 16 hash bytes become
// 32 hex digits, so a key has 34 characters.
QString keyOf(char kind, const QString& text)
{
    // Fixed length whatever the client sent; the table's key stays short.
    const QByteArray t = text.toUtf8();
    unsigned char out[16];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(t.constData()), size_t(t.size()),
                       nullptr, 0);
    return QString(QLatin1Char(kind)) + u':' + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

// Wall-clock time, because the stamps are stored and compared between servers; a steady clock has
// no meaning outside its own machine. Deadlines in Begin use the steady Clock instead.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

[[noreturn]] void failDb(const QString& why)
{
    throw EServerError(QStringLiteral("Error al contar los intentos de inicio de sesión: %1").arg(why));
}

QString lockedMessage(qint64 seconds)
{
    return QStringLiteral("Error: demasiados intentos fallidos de inicio de sesión; espere %1 segundos e intente de nuevo")
        .arg(seconds);
}

} // namespace

// The limit is at least 1, since with 0 the test in tryBegin would find even an unused key busy.
// The seconds are widened before the multiplication, so a long lockout does not overflow an int.
LoginThrottle::LoginThrottle(int maxFailures, int lockoutSeconds, std::function<QSqlDatabase()> database)
    : m_maxFailures(std::max(1, maxFailures)), m_lockoutMs(qint64(lockoutSeconds) * 1000), m_database(std::move(database))
{
}

// Can be run at each start: an existing table is kept and only rows untouched for 24 hours go. It
// needs a connection that may create tables in the schema.
void LoginThrottle::Prepare(QSqlDatabase& owner)
{
    QSqlQuery q(owner);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS zumbek_priv.ZB_LOGIN_TRIES (CLAVE TEXT NOT NULL PRIMARY KEY,"
                               " FALLOS INTEGER NOT NULL DEFAULT 0, PENDIENTES INTEGER NOT NULL DEFAULT 0,"
                               " DESDE BIGINT NOT NULL DEFAULT 0, BLOQUEO BIGINT NOT NULL DEFAULT 0,"
                               " TOCADO BIGINT NOT NULL DEFAULT 0)")))
        failDb(q.lastError().text());
    // Keys nobody tried for a day are of no use.
    q.prepare(QStringLiteral("DELETE FROM zumbek_priv.ZB_LOGIN_TRIES WHERE TOCADO < ?"));
    q.addBindValue(nowMs() - 24LL * 3600 * 1000);
    if (!q.exec())
        failDb(q.lastError().text());
}

// A null owner makes an attempt that counts nothing, which Begin hands out when the throttle is
// off.
LoginThrottle::Attempt::Attempt(LoginThrottle* owner, QString userKey, QString addressKey)
    : m_owner(owner), m_user(std::move(userKey)), m_address(std::move(addressKey))
{
}

// Clears the source's owner, so that only the new object ends the attempt and pending is not
// lowered twice.
LoginThrottle::Attempt::Attempt(Attempt&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_user(std::move(other.m_user)), m_address(std::move(other.m_address))
{
}

LoginThrottle::Attempt::~Attempt()
{
    if (!m_owner)
        return;
    // An exception leaving a destructor would end the process. When the database cannot be
    // reached, the pending count simply stays until normalize drops it.
    try {
        m_owner->finish(m_user, m_address, End::Cancel);
    } catch (const Exception&) {
        // Forgotten when it goes stale.
    }
}

void LoginThrottle::Attempt::Failed()
{
    // The owner is taken out before finish runs, so a second call and the destructor do nothing,
    // even if finish throws.
    if (auto* owner = std::exchange(m_owner, nullptr))
        owner->finish(m_user, m_address, End::Failure);
}

void LoginThrottle::Attempt::Succeeded()
{
    if (auto* owner = std::exchange(m_owner, nullptr))
        owner->finish(m_user, m_address, End::Success);
}

LoginThrottle::Attempt LoginThrottle::Begin(const QString& user, const QString& address, Clock::time_point deadline)
{
    // A lockout of 0 admits everyone and touches neither memory nor database.
    if (m_lockoutMs <= 0)
        return Attempt(nullptr, {}, {});
    // Folded, so "Ana" and "ANA" share one count and changing case gains no extra tries.
    const QString userKey = keyOf('u', user.toCaseFolded());
    const QString addressKey = keyOf('a', address);
    for (;;) {
        qint64 wait = 0;
        switch (tryBegin(userKey, addressKey, wait)) {
        case Outcome::Admitted:
            return Attempt(this, userKey, addressKey);
        case Outcome::Locked:
            throw EServerError(lockedMessage(wait));
        case Outcome::Busy:
            break;
        }
        // Attempts of this server end with a signal; those of others are seen on the next look.
        std::unique_lock lock(m_mutex);
        // Looked at after a try, so a request whose deadline has already passed still gets one
        // chance.
        if (Clock::now() >= deadline)
            throw EServerError(QStringLiteral(
                "Error: demasiados intentos de inicio de sesión en curso para este usuario; intente de nuevo en unos segundos"));
        // The wait is bounded even without a database, because an attempt may end between tryBegin
        // and the lock, and its signal would be missed. With a database the look repeats after 50
        // ms, as other servers cannot signal here. The lock is released at the end of each turn,
        // before update takes the same mutex again.
        m_changed.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(m_database ? 50 : 200)));
    }
}

// Ages one key's counts on reading, so no timer is needed. The order runs from forgetting
// everything to clearing single fields.
void LoginThrottle::normalize(Counts& c, qint64 now) const
{
    // With a 300 s lockout, a key untouched for over 420 s starts afresh, pending attempts
    // included. A lock ends no later than touched plus the lockout, so this does not cut one
    // short.
    if (c.touched > 0 && now - c.touched > std::max(m_lockoutMs, qint64(0)) + kStaleMs)
        c = Counts{};
    // The window runs from the first failure, not the last: with 300 s, failures at 0, 100 and 200
    // s are all forgotten at 300 s.
    if (c.failures > 0 && now - c.since >= m_lockoutMs)
        c.failures = 0;
    if (c.lockedUntil > 0 && c.lockedUntil <= now)
        c.lockedUntil = 0;
}

LoginThrottle::Outcome LoginThrottle::tryBegin(const QString& user, const QString& address, qint64& waitSeconds)
{
    Outcome outcome = Outcome::Admitted;
    update(user, address, [&](Counts& u, Counts& a, qint64 now) {
        const qint64 locked = std::max(u.lockedUntil, a.lockedUntil);
        if (locked > now) {
            outcome = Outcome::Locked;
            // Rounds up and never says 0: 1500 ms left gives 2 seconds, 2000 ms gives 3.
            waitSeconds = (locked - now) / 1000 + 1;
            return false;
        }
        // Pending attempts count as if they had failed. With a limit of 5, 3 failures and 2
        // pending make the next one wait; the address limit is then 20. Reaching the limit by
        // failures alone sets a lock and zeroes the count, so that case is met by the test above.
        if (u.failures + u.pending >= m_maxFailures || a.failures + a.pending >= kAddressFactor * m_maxFailures) {
            outcome = Outcome::Busy;
            return false;
        }
        ++u.pending;
        ++a.pending;
        return true;
    });
    return outcome;
}

void LoginThrottle::finish(const QString& user, const QString& address, End end)
{
    update(user, address, [&](Counts& u, Counts& a, qint64 now) {
        // Held at 0, because normalize may have forgotten the attempt while it was still running.
        u.pending = std::max(0, u.pending - 1);
        a.pending = std::max(0, a.pending - 1);
        // A success clears the user's failures but not the address's, so logging in to one account
        // does not wipe out failures against others from the same address. Cancel changes nothing
        // beyond pending.
        if (end == End::Success) {
            u.failures = 0;
        } else if (end == End::Failure) {
            const auto fail = [&](Counts& c, int limit) {
                // Only the first failure of a run sets since, which fixes the window's start.
                if (c.failures++ == 0)
                    c.since = now;
                if (c.failures >= limit) {
                    // The count returns to 0 with the lock, so the key has its full number of
                    // tries again once the lock ends. With a limit of 5, the fifth failure stores
                    // failures 0 and a lockedUntil.
                    c.lockedUntil = now + m_lockoutMs;
                    c.failures = 0;
                }
            };
            fail(u, m_maxFailures);
            fail(a, kAddressFactor * m_maxFailures);
        }
        return true;
    });
    // Wakes every waiter, since those waiting may have different keys; each one tries again.
    m_changed.notify_all();
}

bool LoginThrottle::update(const QString& user, const QString& address,
                           const std::function<bool(Counts&, Counts&, qint64)>& change)
{
    const qint64 now = nowMs();
    if (!m_database) {
        std::lock_guard lock(m_mutex);
        // Keys nobody tries again are forgotten now and then.
        if (m_counts.size() > kSweepAbove)
            m_counts.removeIf([&](QHash<QString, Counts>::iterator it) {
                // Ages the stored entry in place and drops it only if nothing is left. Keys still
                // counting stay, even if the map remains above the limit.
                normalize(it.value(), now);
                return it.value().empty();
            });
        // Copies, with zero counts for an unknown key, so a refused change leaves the map as it
        // was.
        Counts u = m_counts.value(user);
        Counts a = m_counts.value(address);
        normalize(u, now);
        normalize(a, now);
        if (!change(u, a, now))
            return false;
        for (auto [key, c] : {std::pair{&user, &u}, std::pair{&address, &a}}) {
            c->touched = now;
            // A key with nothing to remember takes no room; since and touched alone do not keep
            // it.
            if (c->empty())
                m_counts.remove(*key);
            else
                m_counts.insert(*key, *c);
        }
        return true;
    }

    QSqlDatabase db = m_database();
    if (!db.transaction())
        failDb(db.lastError().text());
    QSqlQuery q(db);
    const auto run = [&](bool ok) {
        if (!ok) {
            // The error text is copied before the rollback. failDb throws, so the code after run
            // goes on only when the statement worked.
            const QString why = q.lastError().text();
            db.rollback();
            failDb(why);
        }
    };
    // Both rows are locked until the end of the transaction: the attempts of every server
    // on the database take turns.
    run(q.prepare(QStringLiteral("INSERT INTO zumbek_priv.ZB_LOGIN_TRIES (CLAVE) VALUES (?), (?) ON CONFLICT (CLAVE) DO NOTHING")));
    q.addBindValue(user);
    q.addBindValue(address);
    run(q.exec());
    // FOR UPDATE locks only rows that exist, which is why the insert above comes first. ORDER BY
    // makes transactions on the same two keys lock them in the same order, so they queue instead
    // of each holding what the other needs.
    run(q.prepare(QStringLiteral("SELECT CLAVE, FALLOS, PENDIENTES, DESDE, BLOQUEO, TOCADO FROM zumbek_priv.ZB_LOGIN_TRIES"
                                 " WHERE CLAVE IN (?, ?) ORDER BY CLAVE FOR UPDATE")));
    q.addBindValue(user);
    q.addBindValue(address);
    run(q.exec());
    Counts u, a;
    while (q.next()) {
        Counts& c = q.value(0).toString() == user ? u : a;
        // The columns selected must keep the order of the fields in Counts, as they are filled by
        // position.
        c = Counts{q.value(1).toInt(), q.value(2).toInt(), q.value(3).toLongLong(), q.value(4).toLongLong(),
                   q.value(5).toLongLong()};
    }
    normalize(u, now);
    normalize(a, now);
    if (!change(u, a, now)) {
        // Also removes the rows just inserted and frees the locks, so a waiting attempt holds
        // nothing in the database between looks.
        db.rollback();
        return false;
    }
    for (auto [key, c] : {std::pair{&user, &u}, std::pair{&address, &a}}) {
        // The row is deleted here, still under its lock; the next attempt's insert makes it again.
        if (c->empty()) {
            run(q.prepare(QStringLiteral("DELETE FROM zumbek_priv.ZB_LOGIN_TRIES WHERE CLAVE = ?")));
            q.addBindValue(*key);
        } else {
            run(q.prepare(QStringLiteral("UPDATE zumbek_priv.ZB_LOGIN_TRIES SET FALLOS = ?, PENDIENTES = ?, DESDE = ?,"
                                         " BLOQUEO = ?, TOCADO = ? WHERE CLAVE = ?")));
            q.addBindValue(c->failures);
            q.addBindValue(c->pending);
            q.addBindValue(c->since);
            q.addBindValue(c->lockedUntil);
            q.addBindValue(now);
            q.addBindValue(*key);
        }
        run(q.exec());
    }
    q.finish();
    // Until commit succeeds nothing is counted, so a failure is raised rather than taken for an
    // admitted attempt.
    if (!db.commit()) {
        const QString why = db.lastError().text();
        db.rollback();
        failDb(why);
    }
    return true;
}
