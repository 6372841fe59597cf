#include "suite/server/db/Schema.h"

#include "ServerTestSupport.h"

#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>

namespace {

using SchemaDb = zbtest::EngineDb;

// Binds the values by position, so their order must follow the question marks in the statement. It
// yields the first column of the first row. A failed statement or an empty result records a
// non-fatal failure and returns an invalid QVariant, so the calling test runs on and its own
// comparison usually fails too.
QVariant Scalar(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    return q.value(0);
}

// Each test gets its own database, built in SetUp and dropped with the fixture. The optional
// delays construction until the engine is known to be available, so a skipped run never tries to
// connect.
class SchemaEngineTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once and keeps the test body from running, so m_db
        // stays empty and db() is not reached.
        if (GetParam() == SqlEngine::PostgreSQL && qEnvironmentVariableIsEmpty("ZB_PG_CONNINFO"))
            GTEST_SKIP() << "ZB_PG_CONNINFO not set";
        m_db.emplace(GetParam());
        // A fatal failure here also stops the test body, which would otherwise work on a database
        // that did not open.
        ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
    }
    // Dereferences the optional without a check, so it may be called just after SetUp has got past
    // its skip and its assertion.
    QSqlDatabase& db() { return m_db->db(); }
    std::optional<SchemaDb> m_db;
};

TEST_P(SchemaEngineTest, CreatesEveryDeclaredTableAndColumnAndRunsAgain)
{
    ASSERT_NO_THROW(CreateSchema(db()));
    ASSERT_NO_THROW(CreateSchema(db()));  // a second run finds everything in place
    // The loop further down can compare just what SchemaTables lists. The hand-written names catch
    // a table that has dropped out of the declaration itself.
    const QStringList tables = SchemaTables();
    for (const char* expected : {"NM_CONTR", "BI_EMPLE", "BI_CARGO", "GN_NIVEL", "NM_CONCE",
                                    "NM_ACUMU", "NM_PRENO", "NM_HACUM", "NM_ACUMT", "NM_HSUEL",
                                    "NM_HOCOF", "NM_NOVED", "NM_CESAN", "NM_AUSEN", "NM_TPROT",
                                    "NM_GPROT", "NM_PROTO", "NM_ENTID", "NM_CUENT", "NM_AUTOL",
                                    "NM_PARCO", "BI_TEXCR", "GN_EMPRE", "GN_DIVIP", "GN_PAISE",
                                    "GN_ANIVE", "NM_MDEJA", "GN_CORMT", "GN_DLOGE",
                                    "ZB_INISRV"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(expected))) << expected;
    for (const QString& table : tables) {
        // PostgreSQL folds unquoted names to lower case, so the table must be asked for in that
        // form, and the field names are raised again before the comparison. A table that was not
        // created gives an empty record and so fails against its declared columns.
        const QSqlRecord record = db().record(GetParam() == SqlEngine::PostgreSQL ? table.toLower() : table);
        QStringList actual;
        for (int i = 0; i < record.count(); ++i)
            actual << record.fieldName(i).toUpper();
        // The lists are compared element by element, so a column in another position fails as well
        // as a missing or extra one.
        QStringList declared;
        for (const SchemaColumn& c : SchemaColumns())
            if (c.table == table)
                declared << c.name;
        EXPECT_EQ(actual, declared) << table.toStdString();
    }
}

// Both ends of a range count, hence the + 1 in the query: 1 to 10 March is a difference of 9 and
// an answer of 10, and 20 December 1996 to 10 January 1997 is 21 + 1 = 22.
TEST_P(SchemaEngineTest, DateColumnsSubtractToDays)
{
    CreateSchema(db());
    struct Case { QDate from, to; int days; };
    const Case cases[] = {
        {{2026, 3, 1}, {2026, 3, 10}, 10},
        {{1996, 12, 20}, {1997, 1, 10}, 22},   // across the transition date
        {{2024, 2, 28}, {2024, 3, 1}, 3},      // leap day
        {{2025, 2, 28}, {2025, 3, 1}, 2},
        {{2026, 1, 1}, {2026, 1, 1}, 1},
    };
    // Prepared once and bound afresh for each case. NRO_CONT takes the case's running number,
    // which is how the second loop finds the row again.
    QSqlQuery insert(db());
    insert.prepare(QStringLiteral(
        "INSERT INTO NM_AUSEN (COD_EMPR, COD_EMPL, NRO_CONT, FEC_DESD, FEC_HAST, COD_CONC, TIP_AUSE, CAN_AUSE) "
        "VALUES (1, 1, ?, ?, ?, 1, 'N', 0)"));
    int n = 0;
    for (const Case& c : cases) {
        insert.addBindValue(QString::number(++n));
        insert.addBindValue(StoredDate(db(), c.from));
        insert.addBindValue(StoredDate(db(), c.to));
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    }
    // The count restarts so that the second pass, in the same order, meets each row under the
    // number it was stored with.
    n = 0;
    for (const Case& c : cases) {
        const QVariant days = Scalar(db(), QStringLiteral(
            "SELECT (FEC_HAST - FEC_DESD) + 1 FROM NM_AUSEN WHERE NRO_CONT = ?"),
            {QString::number(++n)});
        // PostgreSQL subtracts dates to an integer while SQLite works on stored reals; rounding
        // lets one expectation serve both.
        EXPECT_EQ(qRound(days.toDouble()), c.days) << c.from.toString(Qt::ISODate).toStdString();
        // Uses n without raising it, because the query above has already moved to this row.
        EXPECT_EQ(DateFromStored(Scalar(db(), QStringLiteral("SELECT FEC_DESD FROM NM_AUSEN WHERE NRO_CONT = ?"),
                                        {QString::number(n)})),
                  c.from);
    }
}

TEST_P(SchemaEngineTest, FailingStatementRollsBackAndNamesTheError)
{
    // A table of the schema's name with other columns makes index creation fail.
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE NM_ACUMU (X INTEGER)")));
    // FAIL returns from the test rather than throwing, so the catch block sees just what
    // CreateSchema throws. Any other exception type escapes and fails the test.
    try {
        CreateSchema(db());
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No se pudo crear la base de datos: ")))
            << e.what();
    }
    // Table names come back in lower case from PostgreSQL, so the search ignores case. GN_PAISE is
    // a table the test did not make itself; finding it would mean that part of the failed run had
    // stayed.
    const QStringList present = db().tables();
    EXPECT_FALSE(present.contains(QStringLiteral("GN_PAISE"), Qt::CaseInsensitive));
}

INSTANTIATE_TEST_SUITE_P(Schema, SchemaEngineTest,
                         ::testing::Values(SqlEngine::SQLite, SqlEngine::PostgreSQL),
                         [](const auto& info) {
                             // The result becomes the last part of the test's name and must be
                             // unique in the suite and made of letters, digits or underscores.
                             return info.param == SqlEngine::SQLite ? "SQLite" : "PostgreSQL";
                         });

// Day 0 is 30 December 1899, so 1 January 1900 is 2 and the day before the epoch is -1. The
// connection is never opened; the conversion needs it to tell which engine's form to produce.
TEST(SchemaStoredDate, DayCountsOnSqlite)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema_dates"));
    struct Case { QDate date; double serial; };
    const Case cases[] = {
        {{1899, 12, 30}, 0}, {{1900, 1, 1}, 2}, {{1997, 1, 1}, 35431}, {{2026, 12, 31}, 46387},
        {{1899, 12, 29}, -1},
    };
    for (const Case& c : cases) {
        const QVariant stored = StoredDate(db, c.date);
        EXPECT_EQ(stored.typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(stored.toDouble(), c.serial) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(DateFromStored(stored), c.date);
        // A whole number must read back like a real, so the same serial is tried as an integer
        // variant.
        EXPECT_EQ(DateFromStored(QVariant(qlonglong(c.serial))), c.date);
    }
    // An invalid date becomes a null value instead of some serial that would read back as a real
    // day.
    EXPECT_TRUE(StoredDate(db, QDate()).isNull());
    const QDateTime noon(QDate(2026, 3, 5), QTime(12, 0));
    EXPECT_DOUBLE_EQ(StoredDateTime(db, noon).toDouble(), 46086.5);
    EXPECT_EQ(DateTimeFromStored(StoredDateTime(db, noon)), noon);
    // Qt warns that a connection is still in use if a handle refers to it when it is removed, so
    // the local handle is emptied first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("schema_dates"));
}

// SQLite keeps the client's own serials, so a moment reads back as the client's dates say.
TEST(SchemaStoredDate, DateTimesMatchTheClientSerials)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema_serials"));
    struct Case { QDateTime moment; double serial; };
    // Before day 0 the whole part counts days backwards while the fraction still counts time
    // forwards: 06:00 on 29 December 1899 is day -1 with a quarter day, written -1.25 and not
    // -0.75. The last case checks that one millisecond before midnight does not slip into the next
    // day.
    const Case cases[] = {
        {{{1899, 12, 30}, {0, 0}}, 0},        {{{1899, 12, 30}, {18, 0}}, 0.75},
        {{{1899, 12, 29}, {6, 0}}, -1.25},    {{{1899, 12, 28}, {12, 0}}, -2.5},
        {{{2026, 3, 5}, {23, 59, 59, 999}}, EncodeDateTime(2026, 3, 5, 23, 59, 59, 999)},
    };
    for (const Case& c : cases) {
        const std::string what = c.moment.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_DOUBLE_EQ(StoredDateTime(db, c.moment).toDouble(), c.serial) << what;
        EXPECT_EQ(DateTimeFromStored(QVariant(c.serial)), c.moment) << what;
        EXPECT_EQ(DateTimeFromStored(QVariant(c.serial)), SerialToQDateTime(c.serial)) << what;
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("schema_serials"));
}

// A driver may hand back a date, a date with time, ISO text or a serial as text. The time of day
// is dropped, the text 35431 is read as a serial, and null or unreadable text gives an invalid
// date, not an exception.
TEST(SchemaStoredDate, ReadsDriverValuesAndRejectsJunk)
{
    EXPECT_EQ(DateFromStored(QVariant(QDate(2025, 7, 1))), QDate(2025, 7, 1));
    EXPECT_EQ(DateFromStored(QVariant(QDateTime(QDate(2025, 7, 1), QTime(8, 30)))), QDate(2025, 7, 1));
    EXPECT_EQ(DateFromStored(QVariant(QStringLiteral("2025-07-01"))), QDate(2025, 7, 1));
    EXPECT_EQ(DateFromStored(QVariant(QStringLiteral("35431"))), QDate(1997, 1, 1));
    EXPECT_FALSE(DateFromStored(QVariant()).isValid());
    EXPECT_FALSE(DateFromStored(QVariant(QStringLiteral("mañana"))).isValid());
}

TEST(SchemaEngine, RejectsOtherDrivers)
{
    // Qt returns an invalid connection for an unknown driver. Both calls must throw, since without
    // a known engine there is no stored form to choose.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QNOSUCHDRIVER"), QStringLiteral("schema_other"));
    EXPECT_THROW(EngineOf(db), EDatabaseError);
    EXPECT_THROW(StoredDate(db, QDate(2026, 1, 1)), EDatabaseError);
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("schema_other"));
}

// A lookup by name alone returns one declaration whatever the table, so its kind has to hold for
// each table with a column of that name. Date and DateTime count as one kind here, and sizes must
// agree just for text columns whose names start with COD_.
TEST(SchemaCatalogue, ColumnsOfOneNameAgreeAcrossTables)
{
    auto family = [](ColumnKind k) {
        return k == ColumnKind::DateTime ? ColumnKind::Date : k;
    };
    for (const SchemaColumn& c : SchemaColumns()) {
        const SchemaColumn* first = FindSchemaColumn(c.name);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(family(first->kind), family(c.kind)) << c.table.toStdString() << "." << c.name.toStdString();
        if (c.kind == ColumnKind::String && c.name.startsWith(QLatin1String("COD_"))) {
            EXPECT_EQ(first->size, c.size) << c.table.toStdString() << "." << c.name.toStdString();
        }
    }
}

// The names are given in both lower and upper case, so the lookup has to ignore case. In these
// cases a size is set for text columns and is 0 for the other kinds. An unknown table, column or
// name gives a null pointer.
TEST(SchemaCatalogue, KnowsTheModulesColumns)
{
    struct Case { const char* table; const char* column; ColumnKind kind; int size; };
    const Case cases[] = {
        {"NM_CONTR", "nro_cont", ColumnKind::String, 12},
        {"NM_CONTR", "cod_empl", ColumnKind::Float, 0},
        {"NM_CONTR", "fec_ingr", ColumnKind::Date, 0},
        {"NM_CONTR", "res_pose", ColumnKind::String, 20},
        {"BI_EMPLE", "nom_empl", ColumnKind::String, 25},
        {"BI_EMPLE", "ape_empl", ColumnKind::String, 40},
        {"GN_NIVEL", "nom_nive", ColumnKind::String, 90},
        {"BI_TEXCR", "LIT_TEXT", ColumnKind::Memo, 0},
        {"NM_ACUMU", "FEC_ACUM", ColumnKind::Date, 0},
        {"GN_DLOGE", "RMT_ERRO", ColumnKind::Integer, 0},
        {"GN_EMPRE", "BMP_REPO", ColumnKind::Blob, 0},
        {"GN_PAISE", "ACT_HORA", ColumnKind::DateTime, 0},
    };
    for (const Case& c : cases) {
        const SchemaColumn* column = FindSchemaColumn(QString::fromLatin1(c.table), QString::fromLatin1(c.column));
        ASSERT_NE(column, nullptr) << c.table << "." << c.column;
        EXPECT_EQ(column->kind, c.kind) << c.column;
        EXPECT_EQ(column->size, c.size) << c.column;
    }
    EXPECT_EQ(FindSchemaColumn(QStringLiteral("NM_CONTR"), QStringLiteral("NO_EXISTE")), nullptr);
    EXPECT_EQ(FindSchemaColumn(QStringLiteral("NO_EXISTE")), nullptr);
}

TEST(SchemaStatements, SqliteDatesKeepRealAffinityAndNameTheDate)
{
    const QStringList sqlite = SchemaStatements(SqlEngine::SQLite);
    const QStringList postgres = SchemaStatements(SqlEngine::PostgreSQL);
    ASSERT_EQ(sqlite.size(), postgres.size());
    // The space after the table name keeps longer names with the same start out of the filter. If
    // nothing matches, value(0) gives an empty string and the next check fails without an index
    // error.
    const QString contract = sqlite.filter(QStringLiteral("TABLE IF NOT EXISTS NM_CONTR ")).value(0);
    // SQLite derives affinity from the type's words: REAL in the name gives real affinity, while
    // DATE alone would give numeric.
    EXPECT_TRUE(contract.contains(QStringLiteral("FEC_INGR DATE REAL,"))) << contract.toStdString();
    EXPECT_FALSE(contract.contains(QStringLiteral("DOUBLE PRECISION")));
    const QString pgContract = postgres.filter(QStringLiteral("TABLE IF NOT EXISTS NM_CONTR ")).value(0);
    EXPECT_TRUE(pgContract.contains(QStringLiteral("FEC_INGR DATE,")));
}

}  // namespace
