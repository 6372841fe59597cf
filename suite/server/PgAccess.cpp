/*
 * Decides whether two PostgreSQL roles are fit to run clients' statements and gives them their
 * privileges. Prepare, on the owner's connection, refuses to go on when that connection is itself
 * one of the roles, checks or creates each role, then changes the grants in one transaction.
 * CheckClientSession repeats the role check from inside a client connection, after confirming
 * whose login it is. Both rest on problemOf, and a refusal leaves as EServerError.
 */
#include "suite/server/PgAccess.h"

#include "platform/Exception.h"

#include <QSqlError>
#include <QSqlQuery>

namespace PgAccess {
namespace {

// Roles whose members read or write the server's files or run programs.
constexpr const char* kDangerousRoles =
    "'pg_read_server_files', 'pg_write_server_files', 'pg_execute_server_program'";

// Answers the first fault found, or an empty text when the role is fit; a failed query counts as a
// fault. The exact text "no existe" is also a signal: Prepare compares against it to decide on
// creating the role, so the two must change together.
QString problemOf(QSqlDatabase& db, const QString& role)
{
    QSqlQuery q(db);
    // pg_has_role with MEMBER follows membership through other roles, so an indirect member of a
    // dangerous role is caught as well.
    q.prepare(QStringLiteral(
        "SELECT r.rolsuper, r.rolcanlogin, r.rolcreaterole, r.rolcreatedb, r.rolbypassrls,"
        " EXISTS (SELECT 1 FROM pg_roles d WHERE d.rolname IN (%1) AND pg_has_role(r.oid, d.oid, 'MEMBER'))"
        " FROM pg_roles r WHERE r.rolname = ?").arg(QLatin1String(kDangerousRoles)));
    q.addBindValue(role);
    if (!q.exec())
        return QStringLiteral("no se pudo consultar el rol: %1").arg(q.lastError().text());
    if (!q.next())
        return QStringLiteral("no existe");
    if (q.value(0).toBool())
        return QStringLiteral("es superusuario");
    if (!q.value(1).toBool())
        return QStringLiteral("no puede iniciar sesión (LOGIN)");
    if (q.value(2).toBool() || q.value(3).toBool() || q.value(4).toBool())
        return QStringLiteral("tiene CREATEROLE, CREATEDB o BYPASSRLS");
    if (q.value(5).toBool())
        return QStringLiteral("puede leer o escribir archivos del servidor o ejecutar programas");
    return {};
}

[[noreturn]] void refuseRole(const QString& role, const QString& problem)
{
    throw EServerError(QStringLiteral(
        "El rol de PostgreSQL \"%1\" no sirve para las sentencias de los clientes: %2. "
        "Créelo o corríjalo como indica docs/schema.md (roles de PostgreSQL)").arg(role, problem));
}

// True also for a superuser, who needs no rolcreaterole. A failed query or no row answers false,
// and Prepare then reports the role as missing.
bool canCreateRoles(QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = current_user"))
           && q.next() && q.value(0).toBool();
}

void run(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw EServerError(QStringLiteral("Error al conceder permisos en PostgreSQL: %1").arg(q.lastError().text()));
}

} // namespace

void Prepare(QSqlDatabase& owner, const ServerSettings& s, bool createRoles)
{
    QSqlQuery q(owner);
    if (q.exec(QStringLiteral("SELECT current_user")) && q.next()) {
        const QString me = q.value(0).toString();
        if (me == s.readerRole || me == s.writerRole)
            throw EServerError(QStringLiteral(
                "La conexión de server.ini debe ser la del dueño de las tablas, no la del rol \"%1\"").arg(me));
    }
    for (const QString& role : {s.readerRole, s.writerRole}) {
        QString problem = problemOf(owner, role);
        if (problem == u"no existe" && createRoles && canCreateRoles(owner)) {
            QSqlQuery create(owner);
            // Another server may create it at the same moment.
            if (!create.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)))
                (void)0;
            // This second check decides, not the result of CREATE ROLE: if another server made the
            // role first, the statement fails but the role is now found. It all runs before the
            // transaction, which a failed statement would abort.
            problem = problemOf(owner, role);
        }
        if (!problem.isEmpty())
            refuseRole(role, problem);
    }
    // One server at a time changes the grants of a database.
    if (!owner.transaction())
        throw EServerError(QStringLiteral("Error al conceder permisos en PostgreSQL: %1").arg(owner.lastError().text()));
    try {
        // The lock belongs to the transaction, so commit or rollback releases it.
        run(q, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('zumbek_grants'))"));
        const QString both = s.readerRole + QStringLiteral(", ") + s.writerRole;
        run(q, QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(both));
        run(q, QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(s.readerRole));
        run(q, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1").arg(s.writerRole));
        run(q, QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO %1").arg(s.writerRole));
        // GRANT ON ALL TABLES reaches only tables that exist now; default privileges cover those
        // this same owner creates later.
        run(q, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT ON TABLES TO %1").arg(s.readerRole));
        run(q, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO %1")
                   .arg(s.writerRole));
        run(q, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT USAGE, SELECT ON SEQUENCES TO %1").arg(s.writerRole));
        // Each user's settings text is the server's to keep.
        run(q, QStringLiteral("DO $$ BEGIN IF to_regclass('public.zb_inisrv') IS NOT NULL THEN"
                              " EXECUTE 'REVOKE ALL ON public.zb_inisrv FROM %1'; END IF; END $$").arg(both));
        run(q, QStringLiteral("REVOKE ALL ON SCHEMA zumbek_priv FROM %1").arg(both));
        if (!owner.commit())
            throw EServerError(QStringLiteral("Error al conceder permisos en PostgreSQL: %1").arg(owner.lastError().text()));
    } catch (...) {
        owner.rollback();
        throw;
    }
}

void CheckClientSession(QSqlDatabase& db, const QString& role)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT current_user, session_user")) || !q.next())
        throw EServerError(QStringLiteral("No se pudo verificar el rol de PostgreSQL: %1").arg(q.lastError().text()));
    const QString current = q.value(0).toString();
    const QString session = q.value(1).toString();
    q.finish();
    // session_user is the login and current_user the role it acts as; both must match, since a
    // login that switched roles could switch back.
    if (current != role || session != role)
        refuseRole(role, QStringLiteral("la conexión entra como \"%1\"").arg(session));
    const QString problem = problemOf(db, role);
    if (!problem.isEmpty())
        refuseRole(role, problem);
}

} // namespace PgAccess
