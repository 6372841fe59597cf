#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Login attempts by user and by address, counted before the password is checked. An attempt
// under way counts as a failure until it ends, so that a burst of guesses sent at once meets
// the limit as guesses sent one after another do: attempts beyond the limit wait for those
// under way (within the request's deadline), and once the failures reach the limit the key is
// locked for the lockout time. With a database (PostgreSQL) the counts live in its table
// zumbek_priv.ZB_LOGIN_TRIES, shared by every server on it; without one they live here.
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    // maxFailures per user; an address may fail four times as often. lockoutSeconds 0 turns
    // the throttle off. database answers this thread's connection to the shared table; empty
    // keeps the counts in memory.
    LoginThrottle(int maxFailures, int lockoutSeconds, std::function<QSqlDatabase()> database = {});

    // One login attempt, counted from its construction; it ends as a failure, a success, or
    // (when neither is noted, as when the check could not be made) as if it never happened.
    class Attempt
    {
    public:
        ~Attempt();
        Attempt(Attempt&& other) noexcept;
        Attempt(const Attempt&) = delete;
        Attempt& operator=(const Attempt&) = delete;
        Attempt& operator=(Attempt&&) = delete;

        void Failed();
        void Succeeded();

    private:
        friend class LoginThrottle;
        Attempt(LoginThrottle* owner, QString userKey, QString addressKey);
        LoginThrottle* m_owner;
        QString m_user;
        QString m_address;
    };

    // Counts an attempt of user from address. Raises EServerError ("demasiados intentos")
    // while either is locked, or when the attempts under way do not end before deadline.
    Attempt Begin(const QString& user, const QString& address, Clock::time_point deadline);

    // Creates the shared table when missing (on the owner's connection).
    static void Prepare(QSqlDatabase& owner);

    struct Counts
    {
        int failures = 0;
        int pending = 0;
        qint64 since = 0;        // ms since the epoch: the first failure of the window
        qint64 lockedUntil = 0;  // ms since the epoch
        qint64 touched = 0;      // ms since the epoch: the last change
        bool empty() const { return failures == 0 && pending == 0 && lockedUntil == 0; }
    };

private:
    enum class Outcome { Admitted, Busy, Locked };
    enum class End { Failure, Success, Cancel };

    Outcome tryBegin(const QString& user, const QString& address, qint64& waitSeconds);
    void finish(const QString& user, const QString& address, End end);
    // Applies change to the counts of both keys, in memory or in one database transaction;
    // change answers false to leave both as they were.
    bool update(const QString& user, const QString& address,
                const std::function<bool(Counts& user, Counts& address, qint64 now)>& change);
    void normalize(Counts& c, qint64 now) const;

    int m_maxFailures;
    qint64 m_lockoutMs;
    std::function<QSqlDatabase()> m_database;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QHash<QString, Counts> m_counts;
};
