#pragma once

#include <QString>

// A direct database connection definition. Server, database and user come from settings;
// the password is read from the settings when connecting and never kept here.
class SDatabase
{
public:
    explicit SDatabase(const QString& name = QString()) : m_name(name) {}

    const QString& Name() const { return m_name; }
    QString Server;
    QString DatabaseName;
    QString UserName;
    QString DriverName;

    // Reads Server, DatabaseName, UserName and DriverName from section [name] of a settings file.
    void LoadSettings(const QString& iniFile);
    bool Connected() const { return m_connected; }
    // The module reaches its data through the application server; a direct connection is
    // refused with a clear message.
    void Open();
    void Close() { m_connected = false; }

private:
    QString m_name;
    bool m_connected = false;
};
