/*
 * Gives the two client roles of PostgreSQL their grants and refuses a role that could do more than
 * those grants allow. Prepare works on the owner's connection: it judges both roles first, creates
 * a missing one where it may, then changes the grants in a single transaction. CheckClientSession
 * applies the same judgement on a client's own connection, after comparing its login with the
 * expected role. The judgement is a text naming the first problem found, empty when there is none;
 * a non-empty one ends in EServerError.
 */
#include "suite/server/db/PgAccess.h"

#include "platform/values/Exception.h"
#include "suite/server/db/PgClient.h"

#include <QSqlError>
#include <QSqlQuery>

namespace PgAccess {
namespace {

// Roles whose members read or write the server's files or run programs.
constexpr const char* kDangerousRoles =
    "'pg_read_server_files', 'pg_write_server_files', 'pg_execute_server_program'";

// Functions that by default every role may run and that a client role must not: they end or
// cancel other sessions of the role, keep large objects, or read the server's files and folders.
constexpr const char* kForbiddenFunctions =
    "p.pronamespace = 'pg_catalog'::regnamespace"
    " AND (p.proname IN ('pg_terminate_backend', 'pg_cancel_backend', 'loread', 'lowrite', 'pg_stat_file')"
    " OR p.proname LIKE 'lo\\_%' OR p.proname LIKE 'pg\\_read\\_%' OR p.proname LIKE 'pg\\_ls\\_%')";

// What a role that is neither superuser nor privileged could still do to the cluster: be
// another role (SET ROLE), run the functions above, or fill the disk with temporary files.
QString extraPowerOf(QSqlDatabase& db, const QString& role)
{
    QSqlQuery q(db);
    // One row with three columns, read in this order below: the roles it is a direct member of,
    // the forbidden functions it may execute, and whether it has a temporary file limit. The first
    // two are NULL when nothing matches. A setting counts if made for all databases (setdatabase
    // 0) or for this one: 'temp_file_limit=1GB' passes, 'temp_file_limit=-1', which means no
    // limit, does not.
    q.prepare(QStringLiteral(
        "SELECT (SELECT string_agg(g.rolname, ', ' ORDER BY g.rolname) FROM pg_auth_members m"
        "        JOIN pg_roles g ON g.oid = m.roleid WHERE m.member = r.oid),"
        " (SELECT string_agg(DISTINCT p.proname, ', ' ORDER BY p.proname) FROM pg_proc p"
        "  WHERE %1 AND has_function_privilege(r.oid, p.oid, 'EXECUTE')),"
        " EXISTS (SELECT 1 FROM pg_db_role_setting s, unnest(s.setconfig) c WHERE s.setrole = r.oid"
        "         AND s.setdatabase IN (0, (SELECT oid FROM pg_database WHERE datname = current_database()))"
        "         AND c LIKE 'temp\\_file\\_limit=%' AND c <> 'temp_file_limit=-1')"
        " FROM pg_roles r WHERE r.rolname = ?").arg(QLatin1String(kForbiddenFunctions)));
    q.addBindValue(role);
    if (!q.exec() || !q.next())
        return QStringLiteral("no se pudo consultar el rol: %1").arg(q.lastError().text());
    if (!q.value(0).isNull() && !q.value(0).toString().isEmpty())
        return QStringLiteral("es miembro de otros roles (%1) y puede actuar como ellos").arg(q.value(0).toString());
    // has_function_privilege also counts what PUBLIC holds, so revoking from the role alone would
    // leave the function in this list.
    if (!q.value(1).isNull() && !q.value(1).toString().isEmpty())
        return QStringLiteral("puede ejecutar funciones que terminan o cancelan otras sesiones, usan objetos grandes"
                              " o leen archivos del servidor (%1); revóquelas de PUBLIC con scripts/pg-client-roles.sql")
            .arg(q.value(1).toString());
    if (!q.value(2).toBool())
        return QStringLiteral("no tiene límite de archivos temporales (ALTER ROLE %1 SET temp_file_limit = ...)").arg(role);
    return {};
}

// Returns the first problem as the end of refuseRole's sentence, or an empty text. Prepare
// compares the result with "no existe" to decide on creating the role, so that wording must change
// in both places.
QString problemOf(QSqlDatabase& db, const QString& role)
{
    QSqlQuery q(db);
    // pg_has_role follows memberships through other roles and is true of a superuser for any role;
    // testing rolsuper first gives the real reason.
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
    q.finish();
    return extraPowerOf(db, role);
}

[[noreturn]] void refuseRole(const QString& role, const QString& problem)
{
    throw EServerError(QStringLiteral(
        "El rol de PostgreSQL \"%1\" no sirve para las sentencias de los clientes: %2. "
        "Créelo o corríjalo como indica docs/schema.md (roles de PostgreSQL)").arg(role, problem));
}

// A query that fails counts as no, and Prepare then reports the role as missing.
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
        // An owner holds full rights on its tables whatever is granted, so a client role in its
        // place would not be held to the grants below.
        if (me == s.readerRole || me == s.writerRole)
            throw EServerError(QStringLiteral(
                "La conexión de server.ini debe ser la del dueño de las tablas, no la del rol \"%1\"").arg(me));
    }
    // Both roles are judged before the transaction opens, so a refusal leaves the grants as they
    // were. A role created here is not undone by a later rollback.
    for (const QString& role : {s.readerRole, s.writerRole}) {
        QString problem = problemOf(owner, role);
        if (problem == u"no existe" && createRoles && canCreateRoles(owner)) {
            QSqlQuery create(owner);
            // Another server may create it at the same moment.
            if (!create.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)))
                (void)0;
            // The catalogue decides, not the result of CREATE: if another server was first, the
            // role is found now; if creation failed otherwise, "no existe" comes back and the role
            // is refused.
            problem = problemOf(owner, role);
        }
        if (!problem.isEmpty())
            refuseRole(role, problem);
    }
    // One server at a time changes the grants of a database.
    if (!owner.transaction())
        throw EServerError(QStringLiteral("Error al conceder permisos en PostgreSQL: %1").arg(owner.lastError().text()));
    try {
        // The lock lasts until the transaction ends, so commit and rollback both release it.
        // Without it, two servers starting together could update the same catalogue rows and one
        // would fail.
        run(q, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('zumbek_grants'))"));
        const QString both = s.readerRole + QStringLiteral(", ") + s.writerRole;
        run(q, QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(both));
        // ALL TABLES covers what exists now, zb_inisrv included, so the REVOKE on that table must
        // stay after these grants.
        run(q, QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(s.readerRole));
        run(q, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1").arg(s.writerRole));
        // An INSERT that takes a column's default from nextval needs USAGE on the sequence as
        // well.
        run(q, QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO %1").arg(s.writerRole));
        // Default privileges apply to what this connection's role creates later, not to tables
        // created by another role.
        run(q, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT ON TABLES TO %1").arg(s.readerRole));
        run(q, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO %1")
                   .arg(s.writerRole));
        run(q, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT USAGE, SELECT ON SEQUENCES TO %1").arg(s.writerRole));
        // Each user's settings text is the server's to keep.
        run(q, QStringLiteral("DO $$ BEGIN IF to_regclass('public.zb_inisrv') IS NOT NULL THEN"
                              " EXECUTE 'REVOKE ALL ON public.zb_inisrv FROM %1'; END IF; END $$").arg(both));
        // Fails, and so undoes all the grants, if the schema does not exist: it has to be there
        // before Prepare runs.
        run(q, QStringLiteral("REVOKE ALL ON SCHEMA zumbek_priv FROM %1").arg(both));
        // The function that the client statements call to refuse a row too large, and nothing else there.
        run(q, PgClient::GuardSetup());
        // GuardSetup creates the schema and the function and takes both from PUBLIC, so it runs
        // first and the roles then need USAGE to reach the function and EXECUTE to call it.
        run(q, QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(QLatin1String(PgClient::kGuardSchema), both));
        run(q, QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(QLatin1String(PgClient::kGuardFunction), both));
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
    // session_user is the login, current_user the role in force. With another login behind the
    // role, RESET ROLE would give a client's statement that login's rights.
    if (current != role || session != role)
        refuseRole(role, QStringLiteral("la conexión entra como \"%1\"").arg(session));
    const QString problem = problemOf(db, role);
    if (!problem.isEmpty())
        refuseRole(role, problem);
}

} // namespace PgAccess
