#include "suite/components/SDatabase.h"

#include "platform/Exception.h"
#include "platform/IniFile.h"

void SDatabase::LoadSettings(const QString& iniFile)
{
    const TIniFile ini(iniFile);
    Server = ini.ReadString(m_name, QStringLiteral("Server"), Server);
    DatabaseName = ini.ReadString(m_name, QStringLiteral("Database"), DatabaseName);
    UserName = ini.ReadString(m_name, QStringLiteral("User_Name"), UserName);
    DriverName = ini.ReadString(m_name, QStringLiteral("DriverID"), DriverName);
}

void SDatabase::Open()
{
    throw EDatabaseError(QStringLiteral("La conexión directa a la base de datos [%1] no está disponible; "
                                        "los datos se leen por el servidor de aplicaciones")
                             .arg(m_name));
}
