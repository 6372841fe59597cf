/*
 * Loads the demo data into fresh databases and checks that it is consistent, complete and
 * repeatable. The parameterized DemoEngineTest runs the same statements on SQLite and, where a
 * connection is configured, on PostgreSQL; the DemoData tests use SQLite and cover the open month,
 * refusals, rollback and the template file. DemoDb creates the schema and then fills it, in that
 * order, and tests read through Rows, Count and Field. Dates pass through StoredDate and
 * DateFromStored, since the engines keep them in different forms.
 */
#include "suite/server/db/Schema.h"
#include "suite/server/demo/DemoData.h"

#include "ServerTestSupport.h"

#include "platform/values/Exception.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <optional>

namespace {

// A fresh database of one engine, with the schema and the demo data loaded.
class DemoDb : public zbtest::EngineDb
{
public:
    // The base opens the database first, and nothing is created if that failed, so a test checks
    // ok() before it reads. A null openMonth leaves the choice of the month to FillDemoData.
    explicit DemoDb(SqlEngine engine, QDate openMonth = QDate()) : EngineDb(engine)
    {
        if (ok()) {
            CreateSchema(db());
            FillDemoData(db(), fileStore(), openMonth);
        }
    }
    QString fileStore() const { return filePath(QStringLiteral("files")); }
};

using Binds = QList<QPair<QString, QVariant>>;

// Runs a statement with named values and answers its rows, each as a record.
QList<QSqlRecord> Rows(QSqlDatabase& db, const QString& sql, const Binds& binds = {})
{
    QSqlQuery q(db);
    // A statement that fails is recorded as a test failure, and the caller gets an empty list and
    // goes on. Code that takes the first row therefore has to check for emptiness itself.
    if (!q.prepare(sql)) {
        ADD_FAILURE() << "prepare: " << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        return {};
    }
    for (const auto& [name, value] : binds)
        q.bindValue(name, value);
    // Reported apart from prepare, because a statement can prepare well and still fail with its
    // values, for instance when a type does not fit the column.
    if (!q.exec()) {
        ADD_FAILURE() << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        return {};
    }
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    return rows;
}

qlonglong Count(QSqlDatabase& db, const QString& sql, const Binds& binds = {})
{
    const QList<QSqlRecord> rows = Rows(db, sql, binds);
    // A failed statement gives -1 and not 0, so a check that expects no rows cannot pass because
    // its statement broke.
    return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
}

// The name is compared without case because PostgreSQL folds unquoted names to lower case, while
// SQLite reports them as the schema or the statement wrote them.
QVariant Field(const QSqlRecord& r, const char* name)
{
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return r.value(i);
    ADD_FAILURE() << "no field " << name;
    // An invalid QVariant converts to 0 or to empty text, so the failure recorded before it is
    // what tells a missing field from an empty one.
    return {};
}

// Runs each test once per engine, on a database that SetUp builds anew, so no test sees changes
// made by another.
class DemoEngineTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        // Skipped before anything is built: without connection data the PostgreSQL runs neither
        // pass nor fail.
        if (GetParam() == SqlEngine::PostgreSQL && qEnvironmentVariableIsEmpty("ZB_PG_CONNINFO"))
            GTEST_SKIP() << "ZB_PG_CONNINFO not set";
        // Building the database also creates the schema and loads the data, both of which may
        // throw. Done here and not in a constructor, such an error is reported as a failure of the
        // test.
        ASSERT_NO_THROW(m_db.emplace(GetParam()));
        ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
    }
    QSqlDatabase& db() { return m_db->db(); }
    // Gives a date in the form the current engine stores, so one statement with bound dates serves
    // both.
    QVariant date(int y, int m, int d) { return StoredDate(db(), QDate(y, m, d)); }
    // Stays empty when the test is skipped, so db() may be called only after SetUp has passed.
    std::optional<DemoDb> m_db;
};

TEST_P(DemoEngineTest, EveryReferenceFindsItsRow)
{
    struct Case { const char* what; const char* sql; };
    // Each statement counts the rows that break one rule, so 0 is the right answer. A residence
    // with DTO_RESI = 0 counts as not given. The level check turns seven columns into rows with
    // UNION ALL, to test them with one condition. Absences include both end days: 1 to 10 March is
    // 9 days of difference plus 1, so 10. FEC_DEJA is null for active contracts, and a comparison
    // with null counts no row.
    const Case orphans[] = {
        {"contract without employee",
         "SELECT COUNT(*) FROM NM_CONTR C WHERE NOT EXISTS (SELECT 1 FROM BI_EMPLE E "
         "WHERE E.COD_EMPR = C.COD_EMPR AND E.COD_EMPL = C.COD_EMPL)"},
        {"employee without contract",
         "SELECT COUNT(*) FROM BI_EMPLE E WHERE NOT EXISTS (SELECT 1 FROM NM_CONTR C "
         "WHERE E.COD_EMPR = C.COD_EMPR AND E.COD_EMPL = C.COD_EMPL)"},
        {"contract without post",
         "SELECT COUNT(*) FROM NM_CONTR C WHERE NOT EXISTS (SELECT 1 FROM BI_CARGO P "
         "WHERE P.COD_EMPR = C.COD_EMPR AND P.COD_CARG = C.COD_CARG)"},
        {"contract without retirement reason",
         "SELECT COUNT(*) FROM NM_CONTR C WHERE C.COD_MDEJ IS NOT NULL AND NOT EXISTS (SELECT 1 FROM NM_MDEJA M "
         "WHERE M.COD_EMPR = C.COD_EMPR AND M.COD_MDEJ = C.COD_MDEJ)"},
        {"contract without prototype group",
         "SELECT COUNT(*) FROM NM_CONTR C WHERE NOT EXISTS (SELECT 1 FROM NM_GPROT G "
         "WHERE G.COD_EMPR = C.COD_EMPR AND G.COD_GPRO = C.COD_GPRO)"},
        {"contract level missing",
         "SELECT COUNT(*) FROM NM_CONTR C WHERE EXISTS (SELECT 1 FROM (SELECT C.COD_NIV1 N UNION ALL SELECT C.COD_NIV2 "
         "UNION ALL SELECT C.COD_NIV3 UNION ALL SELECT C.COD_NIV4 UNION ALL SELECT C.COD_NIV5 UNION ALL SELECT C.COD_NIV6 "
         "UNION ALL SELECT C.COD_NIV7) L WHERE L.N IS NOT NULL AND NOT EXISTS (SELECT 1 FROM GN_NIVEL V "
         "WHERE V.COD_EMPR = C.COD_EMPR AND V.COD_ARBO = C.COD_ARBO AND V.IDE_ARBO = C.IDE_ARBO AND V.COD_NIVE = L.N))"},
        {"contract level number without level",
         "SELECT COUNT(*) FROM NM_CONTR C WHERE NOT EXISTS (SELECT 1 FROM GN_ANIVE A "
         "WHERE A.COD_EMPR = C.COD_EMPR AND A.RMT_ANIV = C.RMT_NIVE)"},
        {"residence outside the political divisions",
         "SELECT COUNT(*) FROM BI_EMPLE E WHERE E.DTO_RESI <> 0 AND NOT EXISTS (SELECT 1 FROM GN_DIVIP D "
         "WHERE D.COD_PAIS = E.PAI_RESI AND D.COD_DPTO = E.DTO_RESI AND D.COD_MPIO = E.MPI_RESI AND D.COD_LOCA = 0)"},
        {"prototype member without concept",
         "SELECT COUNT(*) FROM NM_PROTO P WHERE NOT EXISTS (SELECT 1 FROM NM_CONCE C "
         "WHERE C.COD_EMPR = P.COD_EMPR AND C.COD_CONC = P.COD_CONC)"},
        {"adjustment concept missing",
         "SELECT COUNT(*) FROM NM_CONCE P WHERE P.CON_REAJ IS NOT NULL AND NOT EXISTS (SELECT 1 FROM NM_CONCE C "
         "WHERE C.COD_EMPR = P.COD_EMPR AND C.COD_CONC = P.CON_REAJ)"},
        {"absence without concept",
         "SELECT COUNT(*) FROM NM_AUSEN A WHERE NOT EXISTS (SELECT 1 FROM NM_CONCE C "
         "WHERE C.COD_EMPR = A.COD_EMPR AND C.COD_CONC = A.COD_CONC)"},
        {"settlement without health entity",
         "SELECT COUNT(*) FROM NM_AUTOL A WHERE NOT EXISTS (SELECT 1 FROM NM_ENTID E WHERE E.COD_EMPR = A.COD_EMPR "
         "AND E.TIP_ENTI = 'EPS' AND E.COD_ENTI = A.ENT_SALU AND E.COD_SUCU = A.SUC_SALU)"},
        {"settlement without pension entity",
         "SELECT COUNT(*) FROM NM_AUTOL A WHERE NOT EXISTS (SELECT 1 FROM NM_ENTID E WHERE E.COD_EMPR = A.COD_EMPR "
         "AND E.TIP_ENTI = 'AFP' AND E.COD_ENTI = A.ENT_PENS AND E.COD_SUCU = 0)"},
        {"account without entity",
         "SELECT COUNT(*) FROM NM_CUENT A WHERE NOT EXISTS (SELECT 1 FROM NM_ENTID E WHERE E.COD_EMPR = A.COD_EMPR "
         "AND E.TIP_ENTI = A.TIP_ENTI AND E.COD_ENTI = A.COD_ENTI AND E.COD_SUCU = 0)"},
        {"functions text without post",
         "SELECT COUNT(*) FROM BI_TEXCR T WHERE NOT EXISTS (SELECT 1 FROM BI_CARGO P "
         "WHERE P.COD_EMPR = T.COD_EMPR AND P.COD_CARG = T.COD_CARG)"},
        {"salary history without contract",
         "SELECT COUNT(*) FROM NM_HSUEL H WHERE NOT EXISTS (SELECT 1 FROM NM_CONTR C WHERE C.COD_EMPR = H.COD_EMPR "
         "AND C.COD_EMPL = H.COD_EMPL AND C.NRO_CONT = H.NRO_CONT)"},
        {"novelty without contract",
         "SELECT COUNT(*) FROM NM_NOVED H WHERE NOT EXISTS (SELECT 1 FROM NM_CONTR C WHERE C.COD_EMPR = H.COD_EMPR "
         "AND C.COD_EMPL = H.COD_EMPL AND C.NRO_CONT = H.NRO_CONT)"},
        {"absence days differ from its dates",
         "SELECT COUNT(*) FROM NM_AUSEN WHERE CAN_AUSE <> (FEC_HAST - FEC_DESD) + 1"},
        {"retirement before start", "SELECT COUNT(*) FROM NM_CONTR WHERE FEC_DEJA < FEC_INGR"},
        {"active contract with retirement", "SELECT COUNT(*) FROM NM_CONTR WHERE IND_ACTI = 'A' AND FEC_DEJA IS NOT NULL"},
        {"retired contract without retirement", "SELECT COUNT(*) FROM NM_CONTR WHERE IND_ACTI = 'I' AND FEC_DEJA IS NULL"},
        {"contract salary not the last of its history",
         "SELECT COUNT(*) FROM NM_CONTR C WHERE C.SUE_BASI <> (SELECT H.SUE_BASI FROM NM_HSUEL H WHERE H.COD_EMPR = C.COD_EMPR "
         "AND H.COD_EMPL = C.COD_EMPL AND H.NRO_CONT = C.NRO_CONT AND H.FEC_NOVE = (SELECT MAX(X.FEC_NOVE) FROM NM_HSUEL X "
         "WHERE X.COD_EMPR = C.COD_EMPR AND X.COD_EMPL = C.COD_EMPL AND X.NRO_CONT = C.NRO_CONT))"},
    };
    for (const Case& c : orphans)
        EXPECT_EQ(Count(db(), QString::fromLatin1(c.sql)), 0) << c.what;

    // These four tables hold accumulated payroll values and share the columns used here, so the
    // same three rules are checked on each.
    for (const char* table : {"NM_ACUMU", "NM_PRENO", "NM_HACUM", "NM_ACUMT"}) {
        const QString t = QString::fromLatin1(table);
        // The table name is put in with arg because a statement can bind values but not names.
        EXPECT_EQ(Count(db(), QStringLiteral("SELECT COUNT(*) FROM %1 A WHERE NOT EXISTS (SELECT 1 FROM NM_CONCE C "
                                             "WHERE C.COD_EMPR = A.COD_EMPR AND C.COD_CONC = A.COD_CONC)").arg(t)), 0)
            << table << ": accumulation without concept";
        // The date condition stands inside the NOT EXISTS: a row counts as an orphan if its
        // contract is missing, and also if it is dated before that contract began.
        EXPECT_EQ(Count(db(), QStringLiteral("SELECT COUNT(*) FROM %1 A WHERE NOT EXISTS (SELECT 1 FROM NM_CONTR C "
                                             "WHERE C.COD_EMPR = A.COD_EMPR AND C.COD_EMPL = A.COD_EMPL "
                                             "AND C.NRO_CONT = A.NRO_CONT AND A.FEC_ACUM >= C.FEC_INGR)").arg(t)), 0)
            << table << ": accumulation outside its contract";
        // Rows with SEC_CONC = 0 do not refer to a novelty and are left out. For the others the
        // number must lead to a novelty with the same company, employee, contract and concept.
        EXPECT_EQ(Count(db(), QStringLiteral("SELECT COUNT(*) FROM %1 A WHERE A.SEC_CONC > 0 AND NOT EXISTS (SELECT 1 "
                                             "FROM NM_NOVED N WHERE N.COD_EMPR = A.COD_EMPR AND N.COD_EMPL = A.COD_EMPL "
                                             "AND N.NRO_CONT = A.NRO_CONT AND N.COD_CONC = A.COD_CONC "
                                             "AND N.SEC_CONC = A.SEC_CONC)").arg(t)), 0)
            << table << ": instalment without its novelty";
    }
}

// The reference checks would also hold on empty tables, where no row can break a rule. This test
// demands that the rows are there, for each company by itself.
TEST_P(DemoEngineTest, EachCompanyHasEveryKindOfContractAndThreeYearsOfPayroll)
{
    struct Case { int company; qlonglong employees; };
    // The two companies differ in size, so rows counted without the company condition, 60
    // employees in all, would match neither figure.
    for (const Case& c : {Case{1, 36}, Case{2, 24}}) {
        const Binds company = {{QStringLiteral(":E"), c.company}};
        EXPECT_EQ(Count(db(), QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = :E"), company), c.employees);
        // Both values of COD_TNOM are combined with active and retired contracts, and each of the
        // four combinations has to occur.
        for (const char* where : {"COD_TNOM = 1 AND IND_ACTI = 'A'", "COD_TNOM = 1 AND IND_ACTI = 'I'",
                                  "COD_TNOM = 2 AND IND_ACTI = 'A'", "COD_TNOM = 2 AND IND_ACTI = 'I'"})
            EXPECT_GT(Count(db(), QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = :E AND ") + QLatin1String(where),
                            company), 0)
                << "company " << c.company << ": " << where;
        EXPECT_GE(Count(db(), QStringLiteral("SELECT COUNT(DISTINCT EST_CIVI) FROM BI_EMPLE WHERE COD_EMPR = :E"), company), 4);
        for (int year : {2024, 2025, 2026}) {
            const Binds range = {{QStringLiteral(":E"), c.company},
                                 {QStringLiteral(":D1"), date(year, 1, 1)}, {QStringLiteral(":D2"), date(year, 12, 31)}};
            // A year's payroll may lie in any of three tables: NM_HACUM for older years, NM_ACUMU
            // for closed months and NM_PRENO for the open one. The union finds it wherever the
            // open month has put it. :E stands three times in the statement and is bound once, by
            // name.
            const QString all = QStringLiteral(
                "SELECT COUNT(*) FROM (SELECT FEC_ACUM FROM NM_ACUMU WHERE COD_EMPR = :E UNION ALL "
                "SELECT FEC_ACUM FROM NM_PRENO WHERE COD_EMPR = :E UNION ALL SELECT FEC_ACUM FROM NM_HACUM "
                "WHERE COD_EMPR = :E) A WHERE A.FEC_ACUM BETWEEN :D1 AND :D2");
            EXPECT_GT(Count(db(), all, range), 0) << "company " << c.company << " year " << year;
            // NM_ACUMT is asked separately, because counted within the union its rows could hide a
            // year that is absent from the three other tables.
            EXPECT_GT(Count(db(), QStringLiteral("SELECT COUNT(*) FROM NM_ACUMT WHERE COD_EMPR = :E "
                                                 "AND FEC_ACUM BETWEEN :D1 AND :D2"), range), 0);
        }
        // These tables need at least one row for each company; the message names the table, as the
        // check itself sees a bare count.
        for (const char* table : {"NM_HSUEL", "NM_NOVED", "NM_CESAN", "NM_AUTOL", "NM_CUENT", "NM_HOCOF",
                                  "NM_ENTID", "NM_TPROT", "NM_GPROT", "BI_TEXCR", "NM_PARCO", "GN_NIVEL"})
            EXPECT_GT(Count(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE COD_EMPR = :E").arg(QLatin1String(table)),
                            company), 0)
                << table << " of company " << c.company;
        for (const char* kind : {"N", "R"})
            EXPECT_GT(Count(db(), QStringLiteral("SELECT COUNT(*) FROM NM_AUSEN WHERE COD_EMPR = :E AND TIP_AUSE = :K"),
                            {{QStringLiteral(":E"), c.company}, {QStringLiteral(":K"), QString::fromLatin1(kind)}}), 0)
                << "absences " << kind;
        // D and X are the payroll types that the settlement and the retroactive statements further
        // down select. Without such rows those statements would come back empty.
        for (const char* kind : {"D", "X"})
            EXPECT_GT(Count(db(), QStringLiteral("SELECT COUNT(*) FROM NM_ACUMU WHERE COD_EMPR = :E AND TIP_NOMI = :K"),
                            {{QStringLiteral(":E"), c.company}, {QStringLiteral(":K"), QString::fromLatin1(kind)}}), 0)
                << "payroll type " << kind;
    }
    // LENGTH counts characters and not bytes in both engines, so accented letters do not make a
    // name look longer than it is.
    EXPECT_GT(Count(db(), QStringLiteral("SELECT COUNT(*) FROM GN_NIVEL WHERE LENGTH(NOM_NIVE) > 40")), 0);
    // A row with COD_MPIO = 0 stands for the department itself, as the city look-up further down
    // also takes it, so this asks for more than 5 departments.
    EXPECT_GT(Count(db(), QStringLiteral("SELECT COUNT(*) FROM GN_DIVIP WHERE COD_MPIO = 0")), 5);
    EXPECT_GT(Count(db(), QStringLiteral("SELECT COUNT(*) FROM GN_PAISE")), 1);
}

TEST_P(DemoEngineTest, CompaniesCarryTheirCurrencyWords)
{
    struct Case { int company; const char* words; };
    for (const Case& c : {Case{1, "PESO|PESOS|CENTAVOS|MCTE|$U"}, Case{2, "PESO|PESOS|CVOS.|M/CTE|U/100"}}) {
        // The columns are read by position further down, so their order here has to match the
        // order of the words in the case. The company number comes from the table of cases and is
        // an int, so it can be appended to the text.
        const QList<QSqlRecord> rows = Rows(db(), QStringLiteral("SELECT UNI_DADE, UNI_DADS, CEN_TAVO, TER_MINA, FOR_CTVO  FROM GN_EMPRE WHERE COD_EMPR = ")
                                                      + QString::number(c.company));
        ASSERT_EQ(rows.size(), 1);
        QStringList words;
        for (int i = 0; i < 5; ++i)
            words << rows[0].value(i).toString();
        // Joined into one text, the five words are compared together, and a failure shows the
        // whole row at once.
        EXPECT_EQ(words.join(u'|'), QString::fromLatin1(c.words));
    }
}

// Statements of the worksheet module, as it sends them, on the demo data.
TEST_P(DemoEngineTest, ModuleStatementsFindTheDemoRows)
{
    // A retired staff contract of 2026 that was in service on 1 January and left after March.
    const QList<QSqlRecord> retired = Rows(db(), QStringLiteral(
        "SELECT COD_EMPL, NRO_CONT, FEC_DEJA, SUE_BASI FROM NM_CONTR WHERE COD_EMPR = 1 AND IND_ACTI = 'I' "
        "AND FEC_DEJA BETWEEN :D1 AND :D2 AND FEC_INGR < :D3 ORDER BY COD_EMPL"),
        {{":D1", date(2026, 4, 1)}, {":D2", date(2026, 11, 30)}, {":D3", date(2025, 1, 1)}});
    // Employee, contract and leaving date of this first row feed the statements that follow, so
    // without a row the test stops here. ORDER BY COD_EMPL makes it the same row on both engines.
    ASSERT_FALSE(retired.isEmpty());
    const QVariant empl = Field(retired[0], "COD_EMPL");
    const QVariant cont = Field(retired[0], "NRO_CONT");
    // Turned into a QDate so that it no longer depends on the engine; it goes back through
    // StoredDate each time it is bound.
    const QDate leftOn = DateFromStored(Field(retired[0], "FEC_DEJA"));

    // Pay statement: accumulated values per concept in a range.
    const QList<QSqlRecord> acumu = Rows(db(), QStringLiteral(
        "select a.cod_conc, c.tip_conc, sum(a.val_acum) as val_acum, SUM(a.val_tota) as val_tota\r\n"
        "from nm_acumu a, nm_conce c\r\nwhere (a.cod_empr = c.cod_empr) and\r\n(a.cod_conc = c.cod_conc) and\r\n"
        "a.COD_EMPR = :COD_EMPR AND\r\na.COD_EMPL = :COD_EMPL AND\r\na.NRO_CONT = :NRO_CONT AND\r\n"
        "a.FEC_ACUM <= :FEC_ACU1 AND\r\na.FEC_ACUM >= :FEC_ACU2\r\ngroup by a.cod_conc, c.tip_conc"),
        {{":COD_EMPR", 1}, {":COD_EMPL", empl}, {":NRO_CONT", cont}, {":FEC_ACU1", date(2026, 11, 30)},
         {":FEC_ACU2", date(2026, 1, 1)}});
    ASSERT_FALSE(acumu.isEmpty());
    bool salary = false;
    // The statement gives one row per concept in no fixed order, so the whole list is searched for
    // concept 1 with a positive sum.
    for (const QSqlRecord& r : acumu)
        salary = salary || (Field(r, "cod_conc").toInt() == 1 && Field(r, "val_acum").toDouble() > 0);
    EXPECT_TRUE(salary);

    // Resolutions: the final settlement dated on the retirement day.
    const QList<QSqlRecord> settlement = Rows(db(), QStringLiteral(
        "SELECT A.*, C.NOM_CONC, C.TIP_CONC\r\nFROM NM_ACUMU A, NM_CONCE C\r\nWHERE (A.COD_EMPR = C.COD_EMPR) AND\r\n"
        "(A.COD_CONC = C.COD_CONC) AND\r\n(A.COD_EMPR = :COD_EMPR) AND\r\n(A.COD_EMPL = :COD_EMPL) AND\r\n"
        "(A.NRO_CONT = :NRO_CONT) AND\r\n(A.FEC_ACUM = :FEC_ACUM) AND\r\n(A.TIP_NOMI = 'D')"),
        {{":COD_EMPR", 1}, {":COD_EMPL", empl}, {":NRO_CONT", cont}, {":FEC_ACUM", StoredDate(db(), leftOn)}});
    // The contract was picked by its leaving date, and the settlement must carry exactly that date
    // with type D. This ties the payroll rows to the contract's own FEC_DEJA.
    ASSERT_FALSE(settlement.isEmpty());
    EXPECT_FALSE(Field(settlement[0], "NOM_CONC").toString().isEmpty());

    // Retroactive resolutions: the prototype's concepts, income first.
    const QList<QSqlRecord> retro = Rows(db(), QStringLiteral(
        "SELECT MAX(A.FEC_ACUM) FEC_ACUM, C.TIP_CONC, A.COD_CONC, C.NOM_CONC, SUM(A.VAL_ACUM) VAL_ACUM\r\n"
        "  FROM NM_ACUMU A, NM_CONCE C, NM_PROTO P\r\n  WHERE (A.COD_EMPR = C.COD_EMPR) AND\r\n"
        "    (A.COD_CONC = C.COD_CONC) AND\r\n    (A.COD_EMPR = :P_COD_EMPR) AND\r\n    (A.COD_EMPL = :P_COD_EMPL) AND\r\n"
        "    (A.NRO_CONT = :P_NRO_CONT) AND\r\n    (A.FEC_ACUM >= :P_FEC_DESD) AND\r\n    (A.FEC_ACUM <= :P_FEC_HAST) AND\r\n"
        "    (A.TIP_NOMI = 'X') AND\r\n    (A.COD_EMPR = P.COD_EMPR) AND\r\n    (A.COD_CONC = P.COD_CONC) AND\r\n"
        "    (P.COD_PROT = :P_COD_PROT)\r\n  GROUP BY C.TIP_CONC, A.COD_CONC, C.NOM_CONC\r\n"
        "  ORDER BY MAX(A.FEC_ACUM) ASC, C.TIP_CONC DESC"),
        {{":P_COD_EMPR", 1}, {":P_COD_EMPL", empl}, {":P_NRO_CONT", cont}, {":P_FEC_DESD", date(2026, 1, 1)},
         {":P_FEC_HAST", date(2026, 12, 31)}, {":P_COD_PROT", DemoFacts::kRetroPrototype2026}});
    // The inner join with NM_PROTO drops concepts that are not in the prototype, so three rows
    // mean that at least three of its concepts were paid to this employee.
    ASSERT_GE(retro.size(), 3);
    EXPECT_EQ(Field(retro[0], "TIP_CONC").toString(), QStringLiteral("I"));
    // MAX(FEC_ACUM) is the first sort key, ascending, so this row has the earliest of the last
    // payment dates, and it must be the day on which the retroactive was paid.
    EXPECT_EQ(DateFromStored(Field(retro[0], "FEC_ACUM")), DemoFacts::RetroPayDate2026());

    // Entity of a retroactive health deduction: adjusted concept, parameters, settlement, entity.
    const QList<QSqlRecord> reaj = Rows(db(), QStringLiteral(
        "SELECT COD_CONC, TIP_CONC, NOM_CONC, CON_REAJ\r\nFROM NM_CONCE\r\nWHERE COD_EMPR = :CODEMPR\r\n"
        "  AND CON_REAJ IS NOT NULL\r\n  AND CON_REAJ > 0\r\n  AND CON_REAJ <> COD_CONC\r\nORDER BY CON_REAJ, TIP_CONC, COD_CONC"),
        {{":CODEMPR", 1}});
    // At least one concept has to point to another through CON_REAJ; the conditions leave out
    // null, zero and a concept that points to itself.
    ASSERT_FALSE(reaj.isEmpty());
    const QList<QSqlRecord> parco = Rows(db(), QStringLiteral(
        "SELECT \r\n  COD_SALU, COD_PENS, COD_FONS, \r\n  COD_CSCG, COD_CESA, COD_CESD\r\nFROM NM_PARCO\r\nWHERE COD_EMPR = :CODEMPR"),
        {{":CODEMPR", 1}});
    // Exactly one row per company: a second one would double the results of any join with
    // NM_PARCO, such as the one at the end of this group.
    ASSERT_EQ(parco.size(), 1);
    const QList<QSqlRecord> autol = Rows(db(), QStringLiteral(
        "SELECT *\r\nFROM NM_AUTOL\r\nWHERE COD_EMPR = :CODEMPR\r\n  AND FEC_PROC BETWEEN :FECINIC AND :FECFINA\r\n"
        "  AND COD_EMPL = :CODEMPL\r\n  AND NRO_CONT = :NROCONT\r\n  AND SIN_NOVE = 'N'"),
        {{":CODEMPR", 1}, {":FECINIC", date(2026, 4, 1)}, {":FECFINA", date(2026, 4, 30)}, {":CODEMPL", empl},
         {":NROCONT", cont}});
    // The range is April 2026, the month of the retroactive payment. The row found gives the
    // entity code for the next statement.
    ASSERT_FALSE(autol.isEmpty());
    const QList<QSqlRecord> entity = Rows(db(), QStringLiteral(
        "SELECT TIP_ENTI, COD_ENTI, COD_SUCU, NOM_ENTI\r\nFROM NM_ENTID\r\nWHERE COD_EMPR = :CODEMPR\r\n"
        "  AND COD_ENTI = :CODENTI\r\n  AND COD_SUCU = :CODSUCU\r\n  AND TIP_ENTI = :TIPENTI"),
        {{":CODEMPR", 1}, {":CODENTI", Field(autol[0], "ent_salu")}, {":CODSUCU", 0}, {":TIPENTI", "EPS"}});
    // Company, code, COD_SUCU and type together must lead to a single entity, since the name is
    // taken from the first row.
    ASSERT_EQ(entity.size(), 1);
    const QList<QSqlRecord> salu = Rows(db(), QStringLiteral(
        "SELECT DISTINCT C.COD_CONC, A.ENT_SALU, A.SUC_SALU, E.NOM_ENTI\r\nFROM NM_CONCE C, NM_PARCO P, NM_AUTOL A, NM_ENTID E\r\n"
        "WHERE (C.COD_EMPR = P.COD_EMPR) AND\r\n(C.COD_CONC = P.COD_SALU) AND\r\n(A.COD_EMPR = C.COD_EMPR) AND\r\n"
        "(A.ENT_SALU = E.COD_ENTI) AND\r\n(E.COD_SUCU = 0) AND\r\n(E.TIP_ENTI = 'EPS') AND\r\n(A.SIN_NOVE = 'N') AND\r\n"
        "(C.COD_EMPR = :P_COD_EMPR) AND\r\n(C.CON_REAJ = :P_CON_REAJ) AND\r\n(A.COD_EMPL = :P_COD_EMPL) AND\r\n"
        "(A.NRO_CONT = :P_NRO_CONT) AND\r\n(A.FEC_PROC >= :P_FEC_INIC) AND\r\n(A.FEC_PROC <= :P_FEC_FINA) "),
        {{":P_COD_EMPR", 1}, {":P_CON_REAJ", 651}, {":P_COD_EMPL", empl}, {":P_NRO_CONT", cont},
         {":P_FEC_INIC", date(2026, 4, 1)}, {":P_FEC_FINA", date(2026, 4, 30)}});
    // This one statement joins what the steps before it looked up one after the other. DISTINCT
    // folds equal rows, so several settlements with the same entity in the range would still give
    // one row.
    ASSERT_EQ(salu.size(), 1);
    // Both ways have to end at the same entity name: the join here and the look-up by the code
    // read from NM_AUTOL.
    EXPECT_EQ(Field(salu[0], "NOM_ENTI"), Field(entity[0], "NOM_ENTI"));

    // Salary in force on a date, newest first.
    const QList<QSqlRecord> sueldos = Rows(db(), QStringLiteral(
        " SELECT *\r   FROM NM_HSUEL\r  WHERE COD_EMPR = :PSM_EMPR\r AND COD_EMPL = :pCOD_EMPL\r AND NRO_CONT = :pNRO_CONT\r"
        "    AND FEC_NOVE <= :pFEC_FINA Order by fec_nove desc"),
        {{":PSM_EMPR", 1}, {":pCOD_EMPL", empl}, {":pNRO_CONT", cont}, {":pFEC_FINA", StoredDate(db(), leftOn)}});
    // With the newest first, row 0 is the salary in force on the bound date. The bound is the
    // leaving date itself, and <= lets in a change made on that very day.
    ASSERT_FALSE(sueldos.isEmpty());
    // The contract keeps its last salary as well, so the history up to the leaving date must end
    // with the same figure.
    EXPECT_DOUBLE_EQ(Field(sueldos[0], "SUE_BASI").toDouble(), Field(retired[0], "SUE_BASI").toDouble());
}

TEST_P(DemoEngineTest, CatalogueLookupsOfTheModule)
{
    // City with its department's name.
    const QList<QSqlRecord> city = Rows(db(), QStringLiteral(
        "SELECT DEPS.COD_PAIS, PAI.NOM_PAIS, DEPS.COD_DPTO, DEPS.NOM_MPIO NOM_DPTO, MPIO.COD_MPIO, MPIO.NOM_MPIO\r"
        "  FROM GN_DIVIP DEPS, GN_DIVIP MPIO, GN_PAISE PAI\r WHERE PAI.COD_PAIS = DEPS.COD_PAIS\r"
        "   AND DEPS.COD_PAIS = MPIO.COD_PAIS\r   AND DEPS.COD_DPTO = MPIO.COD_DPTO\r"
        "   AND DEPS.COD_MPIO = 0 AND DEPS.COD_LOCA = 0 AND MPIO.COD_MPIO <> 0 AND MPIO.COD_LOCA = 0\r"
        "   AND PAI.COD_PAIS = :P1 AND DEPS.COD_DPTO = :P2 AND MPIO.COD_MPIO = :P3 AND MPIO.COD_LOCA = :P4\r"
        " ORDER BY DEPS.COD_PAIS, DEPS.COD_DPTO, MPIO.COD_MPIO"),
        {{":P1", DemoFacts::kCountry}, {":P2", 73}, {":P3", 1}, {":P4", 0}});
    // GN_DIVIP is joined with itself: DEPS takes the row with COD_MPIO = 0, which names the
    // department, and MPIO the row of the city. The whole key is bound, so exactly one pair may
    // match.
    ASSERT_EQ(city.size(), 1);
    EXPECT_EQ(Field(city[0], "NOM_MPIO").toString(), QStringLiteral("IBAGUÉ"));
    EXPECT_EQ(Field(city[0], "NOM_DPTO").toString(), QStringLiteral("TOLIMA"));

    // Level of a level number (the worksheet's force).
    const QList<QSqlRecord> level = Rows(db(), QStringLiteral(
        " SELECT * FROM GN_NIVEL NIV,GN_ANIVE ANI WHERE NIV.COD_EMPR = ANI.COD_EMPR AND NIV.COD_ARBO = ANI.COD_ARBO "
        "AND NIV.COD_NIVE = ANI.COD_NIVE AND NIV.COD_EMPR = 2 AND ANI.RMT_ANIV = :pRmtAniv"),
        {{":pRmtAniv", 1}});
    // The level number is looked up in GN_ANIVE, which leads to the level by company, tree and
    // code; number 1 of company 2 must lead to one level and no more.
    ASSERT_EQ(level.size(), 1);
    EXPECT_EQ(Field(level[0], "nom_nive").toString(), QStringLiteral("GERENCIA GENERAL"));

    // Prototype list of the picker and the concepts of a prototype.
    EXPECT_GE(Rows(db(), QStringLiteral(" SELECT COD_PROT, NOM_PROT \r FROM NM_TPROT \r WHERE (COD_EMPR = 1) ")).size(), 3);
    const QList<QSqlRecord> concepts = Rows(db(), QStringLiteral(
        "SELECT TPR.COD_PROT, TPR.NOM_PROT, CNC.COD_CONC, CNC.NOM_CONC, CNC.ABR_CONC, CNC.TIP_CONC, CNC.CON_REAJ, CNC.DIA_CONT\r"
        "  FROM NM_TPROT TPR, NM_CONCE CNC, NM_PROTO PRT\r WHERE TPR.COD_EMPR = PRT.COD_EMPR AND TPR.COD_PROT = PRT.COD_PROT\r"
        "   AND PRT.COD_EMPR = CNC.COD_EMPR AND PRT.COD_CONC = CNC.COD_CONC\r   AND PRT.COD_EMPR = :E AND PRT.COD_PROT = :P ORDER BY CNC.COD_CONC"),
        {{":E", 1}, {":P", DemoFacts::kRetroRuralPrototype}});
    // The count is exact: a concept missing from NM_CONCE would drop out of the join, and a
    // repeated member would add a row.
    ASSERT_EQ(concepts.size(), 3);

    // Functions of a post, with more lines than the document takes.
    const QList<QSqlRecord> texts = Rows(db(), QStringLiteral(
        "SELECT * FROM BI_TEXCR\r\nWHERE COD_EMPR = :COD_EMPR\r\nAND TIP_TEXT = 'F'\r\nAND COD_CARG = :COD_CARG"),
        {{":COD_EMPR", 1}, {":COD_CARG", "222003"}});
    ASSERT_EQ(texts.size(), 1);
    // Lines are counted by their CR LF pairs. Text with bare line feeds would count as a single
    // line and fail here.
    EXPECT_GT(Field(texts[0], "LIT_TEXT").toString().split(QStringLiteral("\r\n")).size(), 21);

    // Retirement reason look-up.
    EXPECT_EQ(Rows(db(), QStringLiteral(" SELECT COD_EMPR,COD_MDEJ,NOM_MDEJ, TIP_MDEJ FROM NM_MDEJA WHERE COD_EMPR = :PSM_COD_EMPR   AND COD_MDEJ = :PST_COD_MDEJ"),
                   {{":PSM_COD_EMPR", 2}, {":PST_COD_MDEJ", "02"}}).size(), 1);
}

// The absence statement in the form for databases that subtract dates.
TEST_P(DemoEngineTest, AbsenceStatementCountsDaysInsideThePeriod)
{
    // The absence is found by its start date and concept, not by a fixed employee number, so the
    // test still holds if the demo employees are numbered differently.
    const QList<QSqlRecord> first = Rows(db(), QStringLiteral(
        "SELECT A.COD_EMPL, A.NRO_CONT FROM NM_AUSEN A WHERE A.COD_EMPR = 1 AND A.FEC_DESD = :D AND A.COD_CONC = 301"),
        {{":D", date(2026, 3, 1)}});
    // Exactly one match, because the day counts expected further down belong to this one employee
    // and contract.
    ASSERT_EQ(first.size(), 1);
    // These values are written into the statement's text and not bound: the employee as a bare
    // number, the contract between quotes because it is compared as text.
    const QString empl = QString::number(Field(first[0], "COD_EMPL").toLongLong());
    const QString cont = Field(first[0], "NRO_CONT").toString();
    // The nested subtractions cancel CAN_AUSE and leave the days of the absence inside the period:
    // the earlier end minus the later start, plus 1. For 1 to 10 March and a period from 5 March
    // that is 10 - (10 - (5 + 1)) = 6. The three OR conditions take absences that cover the first
    // day of the period, cover its last day, or lie within it; together they catch every overlap.
    const QString sql = QStringList{
        "SELECT ", " (SELECT NOM_CONC ", "           FROM NM_CONCE CNC ",
        "          WHERE CNC.COD_EMPR = NM_AUSEN.COD_EMPR ",
        "            AND CNC.COD_CONC = NM_AUSEN.COD_CONC) CLASEPRESTACION", " ,'RESOLUCIÓN' CLASE",
        " , NUM_RESO NUMERO", " , FEC_RESO FECHA", " , FEC_DESD FECHADESDE", " , FEC_HAST FECHAHASTA",
        " , 0 AGNIOS", " , 0 MESES", " ,  (", "   CAN_AUSE -", "   (", "   CAN_AUSE -(", "   (",
        "   CASE WHEN FEC_HAST < :pFECHAFIN THEN FEC_HAST ELSE :pFECHAFIN END",
        " - CASE WHEN FEC_DESD > :pFECHAINI THEN FEC_DESD ELSE :pFECHAINI END", "   )", "  +1)", "  )",
        "  ) DIAS", "  FROM NM_AUSEN", " WHERE COD_EMPR = 1", "   AND COD_EMPL = " + empl,
        "   AND NRO_CONT = '" + cont + "'", "   AND TIP_AUSE = 'N'", "   AND (",
        "         (FEC_DESD <= :pFECHAINI  AND FEC_HAST >= :pFECHAINI) OR",
        "\t        (FEC_DESD <= :pFECHAFIN  AND FEC_HAST >= :pFECHAFIN) OR",
        "\t        (FEC_DESD >= :pFECHAINI  AND FEC_HAST <= :pFECHAFIN)", "\t      )", " ORDER BY FEC_DESD"}
                            .join(u'\r');
    // The module sends whole-day numbers; PostgreSQL columns compare with dates.
    auto bound = [&](QDate d) {
        // SQLite keeps a date as the number of days since 30 December 1899, so 1 January 1900 is
        // 2, and the subtraction works on plain numbers. In PostgreSQL the difference of two dates
        // is also a whole number of days.
        return GetParam() == SqlEngine::SQLite ? QVariant(qlonglong(QDate(1899, 12, 30).daysTo(d)))
                                               : QVariant(d);
    };
    struct Case { QDate from, to; QList<int> days; };
    // In 2026 the employee has two absences, and ORDER BY FEC_DESD puts the one from the year's
    // end first. From 5 March on, that one is over and 6 days of the other remain. For 2023 the
    // statement must return no rows at all, not a row with 0 days.
    const Case cases[] = {
        {{2026, 1, 1}, {2026, 12, 31}, {10, 10}},      // the year-end one counts from 1 January
        {{2026, 3, 5}, {2026, 12, 31}, {6}},
        {{2024, 1, 1}, {2024, 12, 31}, {45}},
        {{2023, 1, 1}, {2023, 12, 31}, {}},
    };
    for (const Case& c : cases) {
        const QList<QSqlRecord> rows = Rows(db(), sql, {{":pFECHAINI", bound(c.from)}, {":pFECHAFIN", bound(c.to)}});
        QList<int> days;
        // The engines may return the result in different numeric types, so it is read as a double
        // and rounded before it is compared with whole numbers.
        for (const QSqlRecord& r : rows)
            days << qRound(Field(r, "DIAS").toDouble());
        // Comparing the lists checks the number of absences and their order together with the days
        // of each.
        EXPECT_EQ(days, c.days) << c.from.toString(Qt::ISODate).toStdString();
        if (!rows.isEmpty()) {
            // The accented text is a constant inside the statement, so this shows that it reaches
            // the engine and comes back with its encoding intact.
            EXPECT_EQ(Field(rows[0], "CLASE").toString(), QStringLiteral("RESOLUCIÓN"));
        }
    }
}

// Each DemoEngineTest runs twice, once per engine. The lambda ends the test's name with the
// engine, which tells the runs apart in the results and lets a filter choose one of them.
INSTANTIATE_TEST_SUITE_P(Demo, DemoEngineTest,
                         ::testing::Values(SqlEngine::SQLite, SqlEngine::PostgreSQL),
                         [](const auto& info) {
                             return info.param == SqlEngine::SQLite ? "SQLite" : "PostgreSQL";
                         });

// Digest of every table's rows in key order.
QByteArray Digest(QSqlDatabase& db)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& table : SchemaTables()) {
        // Builds "1,2,3" and so on, one position for each column of the table. Ordering by all the
        // columns leaves no ties except between identical rows, so the digest does not depend on
        // the order in which the engine returns them.
        QStringList order;
        for (const SchemaColumn& c : SchemaColumns())
            if (c.table == table)
                order << QString::number(order.size() + 1);
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY ") + order.join(u',')))
            << q.lastError().text().toStdString();
        // A 0x1F byte closes each value. Without it the neighbours "ab", "c" and "a", "bc" would
        // give the same bytes and two different rows could have equal digests.
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                hash.addData(q.value(i).toString().toUtf8() + '\x1f');
    }
    return hash.result();
}

TEST(DemoData, SameDataOnEveryRun)
{
    // Two databases are filled one after the other in the same process, so a value taken from a
    // random source or a running counter would make the digests differ.
    DemoDb one(SqlEngine::SQLite), two(SqlEngine::SQLite);
    ASSERT_TRUE(one.ok() && two.ok());
    EXPECT_EQ(Digest(one.db()), Digest(two.db()));
}

// The payroll is closed up to the month before the open one, which holds the open payroll; the
// last retroactive paid stays among the current accumulations that the documents read.
TEST(DemoData, PayrollFollowsTheOpenMonth)
{
    // refYear is the year that the current accumulations start with; rows of earlier years belong
    // in NM_HACUM.
    struct Case
    {
        QDate open;         // any day of the open month
        QDate lastClosed;   // last day of the last closed month
        QDate retroPaid;
        int refYear;
    };
    // The retroactive is the one of the latest April that is already closed. With March 2028 open,
    // April 2028 is still to come, so April 2027 counts and 2027 is the reference year; the closed
    // month before it ends on the 29th, as 2028 is a leap year. With January 2027 open, the last
    // closed month falls in the year before.
    const Case cases[] = {
        {QDate(2027, 1, 3), QDate(2026, 12, 31), QDate(2026, 4, 30), 2026},
        {QDate(2028, 3, 1), QDate(2028, 2, 29), QDate(2027, 4, 30), 2027},
        {QDate(2026, 12, 1), QDate(2026, 11, 30), QDate(2026, 4, 30), 2026},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open.toString(Qt::ISODate).toStdString());
        // Each case needs a database of its own, since FillDemoData refuses one that already has
        // companies.
        DemoDb demo(SqlEngine::SQLite, c.open);
        ASSERT_TRUE(demo.ok());
        QSqlDatabase& db = demo.db();
        // The case may name any day of the month, while the payroll is dated on its last one: 3
        // January 2027 becomes 31 January 2027.
        const QDate openEnd(c.open.year(), c.open.month(), c.open.daysInMonth());
        // Binds a single date as :D in the form the engine stores, so each statement passed in has
        // to use exactly that name.
        auto count = [&](const char* sql, QDate d) {
            return Count(db, QString::fromLatin1(sql), {{QStringLiteral(":D"), StoredDate(db, d)}});
        };
        // Salaries of the last closed month and of the open one, none after it.
        EXPECT_GT(count("SELECT COUNT(*) FROM NM_ACUMU WHERE COD_CONC = 1 AND FEC_ACUM = :D", c.lastClosed), 20);
        EXPECT_GT(count("SELECT COUNT(*) FROM NM_PRENO WHERE COD_CONC = 1 AND FEC_ACUM = :D", openEnd), 20);
        // Nothing may be dated after the open month in any of the three tables, whichever of them
        // a row was put in.
        for (const char* table : {"NM_ACUMU", "NM_HACUM", "NM_PRENO"})
            EXPECT_EQ(Count(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE FEC_ACUM > :D").arg(QLatin1String(table)),
                            {{QStringLiteral(":D"), StoredDate(db, openEnd)}}),
                      0)
                << table;
        // addDays(1 - day) gives the first day of the open month: for the 3rd it goes back 2 days.
        // From that day on NM_ACUMU must be empty, because the open month belongs to NM_PRENO.
        EXPECT_EQ(count("SELECT COUNT(*) FROM NM_ACUMU WHERE FEC_ACUM >= :D", c.open.addDays(1 - c.open.day())), 0);
        // The history stops before the reference year. With March 2028 open, all of 2027 therefore
        // stays out of it, and with it the retroactive of April 2027.
        EXPECT_EQ(count("SELECT COUNT(*) FROM NM_HACUM WHERE FEC_ACUM >= :D", QDate(c.refYear, 1, 1)), 0);
        // The retroactive rows must be in NM_ACUMU itself, the table that the resolution
        // statements read; finding them in the history would not be enough.
        EXPECT_GT(count("SELECT COUNT(*) FROM NM_ACUMU WHERE TIP_NOMI = 'X' AND COD_CONC = 601 AND FEC_ACUM = :D",
                        c.retroPaid),
                  5);
        const QList<QSqlRecord> proto = Rows(db, QStringLiteral("SELECT NOM_PROT FROM NM_TPROT WHERE COD_EMPR = 1 "
                                                                "AND COD_PROT = :P"),
                                             {{QStringLiteral(":P"), DemoFacts::kRetroPrototype2026}});
        ASSERT_EQ(proto.size(), 1);
        // The prototype keeps its code whatever the open month, while its name ends with the
        // reference year: 2027 when March 2028 is open.
        EXPECT_TRUE(proto.first().value(0).toString().endsWith(QString::number(c.refYear)));
    }
}

TEST(DemoData, RefusesADatabaseThatHasCompanies)
{
    // The constructor has already filled this database, so the call further down is a second load.
    DemoDb demo(SqlEngine::SQLite);
    ASSERT_TRUE(demo.ok());
    const qlonglong before = Count(demo.db(), QStringLiteral("SELECT COUNT(*) FROM NM_ACUMU"));
    EXPECT_THROW(FillDemoData(demo.db(), demo.fileStore()), EDatabaseError);
    // An equal count shows that the refused load added nothing and also left the existing rows in
    // place.
    EXPECT_EQ(Count(demo.db(), QStringLiteral("SELECT COUNT(*) FROM NM_ACUMU")), before);
}

TEST(DemoData, RefusesADatabaseWithoutTheSchema)
{
    QTemporaryDir dir;
    // The connection is made by hand because DemoDb would create the schema. It has its own name,
    // which keeps it apart from the default connection and those of other tests.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo_empty"));
    db.setDatabaseName(dir.filePath(QStringLiteral("empty.db")));
    ASSERT_TRUE(db.open());
    EXPECT_THROW(FillDemoData(db, dir.filePath(QStringLiteral("files"))), EDatabaseError);
    // The template must not be written either: a refused load leaves the disk as it was, not just
    // the database.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("files/c/Zumbek/Pelm/nm/wrk/PlantRetrrural.txt"))));
    db.close();
    // The handle is replaced by an empty one before removeDatabase, since Qt warns that a
    // connection is still in use while a copy of it exists.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("demo_empty"));
}

TEST(DemoData, FailureHalfwayLeavesNothingBehind)
{
    QTemporaryDir dir;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo_halfway"));
    db.setDatabaseName(dir.filePath(QStringLiteral("halfway.db")));
    ASSERT_TRUE(db.open());
    CreateSchema(db);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE NM_AUTOL")));   // written after the companies
    // A try block and not EXPECT_THROW, because the message is checked too: it has to name the
    // table that could not be written.
    try {
        FillDemoData(db, dir.filePath(QStringLiteral("files")));
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NM_AUTOL"))) << e.what();
    }
    // GN_EMPRE is filled before the missing table is reached, so its zero shows that rows already
    // written were rolled back, not that the load never began.
    for (const char* table : {"GN_EMPRE", "BI_EMPLE", "NM_CONTR", "NM_HACUM"})
        EXPECT_EQ(Count(db, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)), 0) << table;
    // The file store is outside the database and no rollback covers it, so the template may be
    // there only after a load that succeeded.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("files/c/Zumbek/Pelm/nm/wrk/PlantRetrrural.txt"))));
    // q is still in scope here, so its statement is released by hand before the connection is
    // closed and removed.
    q.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("demo_halfway"));
}

TEST(DemoData, WritesTheRuralTemplateIntoTheFileStore)
{
    DemoDb demo(SqlEngine::SQLite);
    ASSERT_TRUE(demo.ok());
    QFile file(demo.fileStore() + QStringLiteral("/c/Zumbek/Pelm/nm/wrk/PlantRetrrural.txt"));
    // Opened without the Text flag, so Qt does not translate line ends and the CR LF check further
    // down sees the bytes as they are on disk.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("RESUELVE"));
    // In UTF-8 the same letter would be the two bytes C3 93, and this search would find nothing.
    // The hex escape ends before N, which is not a hex digit.
    EXPECT_TRUE(bytes.contains("RESOLUCI\xD3N"));   // Windows-1252, not UTF-8
    EXPECT_TRUE(bytes.contains("\r\n"));
}

}  // namespace
