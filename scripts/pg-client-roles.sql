-- Run as a superuser in every database that the application server uses, and in template1 so
-- that databases created later inherit it (docs/schema.md, "PostgreSQL roles"). Functions that
-- every role may run by default let the client roles end or cancel other sessions of their
-- role, keep large objects, or (where granted) read the server's files: none of that is theirs.
DO $$
DECLARE
    f regprocedure;
BEGIN
    FOR f IN SELECT p.oid::regprocedure FROM pg_proc p
             WHERE p.pronamespace = 'pg_catalog'::regnamespace
               AND (p.proname IN ('pg_terminate_backend', 'pg_cancel_backend', 'loread', 'lowrite', 'pg_stat_file')
                    OR p.proname LIKE 'lo\_%' OR p.proname LIKE 'pg\_read\_%' OR p.proname LIKE 'pg\_ls\_%')
    LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
    END LOOP;
END $$;
-- Nor may they read the statements that other sessions of their role run, or that the server
-- keeps prepared on the connection they share with other users.
REVOKE SELECT ON pg_catalog.pg_prepared_statements FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION pg_catalog.pg_prepared_statement() FROM PUBLIC;
REVOKE SELECT ON pg_catalog.pg_stat_activity FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION pg_catalog.pg_stat_get_activity(integer) FROM PUBLIC;
