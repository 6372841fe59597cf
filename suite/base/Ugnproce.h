#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Globals of the base package: the connection values the host hands to a module at load,
// the identities of the module's application-server object, and the program and driver names.
extern QString gStProtocolo;
extern QString gStAliasCnx;
extern QString gStParSrv;
extern QString gStParUsu;
extern QString gStParPas;   // password: kept in memory only, never shown, logged or written
extern QString gStParEmp;
extern QString gStParHpv;
extern std::unique_ptr<QStringList> gSlParams;  // created by the module at load
extern QString gStVersionCliente;
extern QString gStFechaCliente;

extern QString gStServerGUID;
extern QString gStServerName;
extern QString gStServerGUIDNet;
extern QString gStServerNameNet;
extern QString gStPublicKeyToken;

extern QString gStNombProg;
extern QString gStDriver;
