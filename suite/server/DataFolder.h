#pragma once

#include <QDate>
#include <QString>

// Set-up of a server data folder: settings, database schema, demo data and users.
namespace DataFolder {

// Creates the folder with its settings (kept when server.ini already exists, so that a
// PostgreSQL set-up can be written first), the file store and the schema. With demo, also the
// demo data and the demo user "demo", whose password is ZUMBEK_DEMO_PASSWORD when that is set,
// else the [demo] password of server.ini; the demo payroll's open month is demoOpenMonth (the
// fixed default of FillDemoData when not valid). Raises EServerError on failure.
void Init(const QString& dir, bool demo, QDate demoOpenMonth = QDate());

// Adds a user or replaces its password.
void AddUser(const QString& dir, const QString& name, const QString& password);
// Removes a user; its sessions end at their next request.
void RemoveUser(const QString& dir, const QString& name);

} // namespace DataFolder
