/*
 * Storage for the shared globals: the strings start empty and gSlParams starts null, so it must be
 * created before it is dereferenced.
 */
#include "suite/base/Ugnproce.h"

QString gStProtocolo;
QString gStAliasCnx;
QString gStParSrv;
QString gStParUsu;
QString gStParPas;
QString gStParEmp;
QString gStParHpv;
std::unique_ptr<QStringList> gSlParams;
QString gStVersionCliente;
QString gStFechaCliente;

QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;

QString gStNombProg;
QString gStDriver;
