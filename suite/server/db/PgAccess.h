#pragma once

#include "suite/server/store/ServerSettings.h"

#include <QSqlDatabase>
#include <QString>

// PostgreSQL roles of the client channels and their grants. The server's own connection is the
// owner of the application's tables; provider reads log in as the reader role (SELECT only),
// EjecutarSQL as the writer role (SELECT, INSERT, UPDATE, DELETE on the application's tables).
// Neither may be a superuser nor a member of the roles that reach files or programs, and
// neither reaches the schema zumbek_priv.
namespace PgAccess {

// On the owner's connection: checks both roles (creating missing ones when createRoles is set
// and the owner may create roles) and grants them what they need on the tables of schema
// public, now and for tables the owner creates later. Raises EServerError with what is wrong.
void Prepare(QSqlDatabase& owner, const ServerSettings& settings, bool createRoles);

// On a client channel's fresh connection: refuses it unless it runs as that role and the role
// holds no power beyond its grants.
void CheckClientSession(QSqlDatabase& db, const QString& role);

} // namespace PgAccess
