#pragma once

// Small helpers shared by the test files.

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace zbtest {

// Writes a file, creating the folders it needs.
inline void touch(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The bytes of a file; "<missing>" when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The message of the exception that f raises; "(sin error)" when it raises none.
inline QString messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(sin error)");
}

// Windows paths map into a temporary folder while this object lives.
class MappedRoot
{
public:
    MappedRoot() { SetZumbekRoot(m_dir.path()); }
    ~MappedRoot() { SetZumbekRoot(QString()); }
    MappedRoot(const MappedRoot&) = delete;
    MappedRoot& operator=(const MappedRoot&) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace zbtest
