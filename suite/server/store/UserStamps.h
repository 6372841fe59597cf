#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

// The users' credential stamps of a SQLite users file, kept in memory while the file stays
// as it was: each look-up costs a stat of the file and a read of its change counter (which
// SQLite raises with every write transaction), and the store is read again only once another
// connection or process has written to it. With a write-ahead log, where that counter stands
// still, every look-up reads the store. Thread-safe.
class UserStamps
{
public:
    using Reader = std::function<std::optional<QString>(const QString& user)>;

    // read answers a user's stamp from the store (none when the user is gone).
    UserStamps(const QString& usersFile, Reader read);
    ~UserStamps();
    UserStamps(const UserStamps&) = delete;
    UserStamps& operator=(const UserStamps&) = delete;

    // The user's current stamp; none when the user is gone.
    std::optional<QString> Stamp(const QString& user);

private:
    struct Signature
    {
        dev_t device;  // all zero when the file cannot be read
        ino_t inode;
        off_t size;
        uint32_t changes;
        bool operator==(const Signature& o) const;
    };

    // The file as it is now; false when its state cannot be told (no file, or in write-ahead
    // log mode).
    bool look(Signature& now);

    std::string m_file;
    Reader m_read;
    QMutex m_mutex;
    int m_fd = -1;  // the file, kept open for its counter
    ino_t m_fdInode = 0;
    Signature m_seen{};
    QHash<QString, std::optional<QString>> m_stamps;
};
