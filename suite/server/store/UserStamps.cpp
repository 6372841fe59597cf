#include "suite/server/store/UserStamps.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Of a SQLite file's header: from its write and read versions (2 with a write-ahead log, at
// 18 and 19) to its change counter (4 bytes, big-endian, at 24).
constexpr off_t kVersions = 18;
constexpr size_t kCounterAt = 24 - kVersions;

} // namespace

bool UserStamps::Signature::operator==(const Signature& o) const
{
    return device == o.device && inode == o.inode && size == o.size && changes == o.changes;
}

UserStamps::UserStamps(const QString& usersFile, Reader read)
    : m_file(QFile::encodeName(usersFile).toStdString()),
      m_read(std::move(read))
{
}

UserStamps::~UserStamps()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UserStamps::look(Signature& now)
{
    now = Signature{};
    struct stat st{};
    if (::stat(m_file.c_str(), &st) != 0)
        return false;
    if (m_fd < 0 || m_fdInode != st.st_ino) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        m_fdInode = st.st_ino;
        if (m_fd < 0)
            return false;
    }
    unsigned char head[kCounterAt + 4];
    if (::pread(m_fd, head, sizeof head, kVersions) != ssize_t(sizeof head) || head[0] != 1 || head[1] != 1)
        return false;
    const unsigned char* counter = head + kCounterAt;
    now.device = st.st_dev;
    now.inode = st.st_ino;
    now.size = st.st_size;
    now.changes = uint32_t(counter[0]) << 24 | uint32_t(counter[1]) << 16 | uint32_t(counter[2]) << 8 | counter[3];
    return true;
}

std::optional<QString> UserStamps::Stamp(const QString& user)
{
    Signature now;
    bool known = false;
    {
        QMutexLocker lock(&m_mutex);
        known = look(now);
        if (!known || !(now == m_seen)) {
            m_stamps.clear();
            m_seen = now;
        }
        if (known) {
            const auto it = m_stamps.constFind(user);
            if (it != m_stamps.cend())
                return *it;
        }
    }
    // Read after the look: whatever was committed before it is in the answer, and whatever is
    // committed after it raises the counter.
    std::optional<QString> stamp = m_read(user);
    if (known) {
        QMutexLocker lock(&m_mutex);
        if (now == m_seen)
            m_stamps.insert(user, stamp);
    }
    return stamp;
}
