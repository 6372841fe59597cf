#pragma once

#include "suite/server/db/Schema.h"
#include "suite/server/demo/DemoData.h"

#include "platform/values/Exception.h"

#include <QDate>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// The writer of the demo data (DemoData.h) and what its parts share: the generator, the
// inserts, the posts, the yearly figures, the calendar and the generated contracts.
namespace demodata {

// Small deterministic generator (SplitMix64), so that every run and platform gives the same data.
class Rng
{
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }  // both ends
    bool chance(int percent) { return range(1, 100) <= percent; }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) { return items[next() % N]; }

private:
    uint64_t m_state;
};

inline double Round100(double value) { return double(qRound64(value / 100.0) * 100); }
inline QDate MonthEnd(QDate d) { return QDate(d.year(), d.month(), d.daysInMonth()); }
inline QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// One prepared insert per table; every failure names the table.
class Inserter
{
public:
    Inserter(QSqlDatabase& db, const QString& table, const QStringList& columns)
        : m_query(db), m_table(table)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        if (!m_query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, columns.join(u','), marks.join(u','))))
            Fail();
        m_columns = int(columns.size());
    }
    void add(const QVariantList& values)
    {
        if (values.size() != m_columns)
            throw EDatabaseError(QStringLiteral("Datos de demostración mal formados para ") + m_table);
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        if (!m_query.exec())
            Fail();
        ++m_rows;
    }
    int rows() const { return m_rows; }

private:
    [[noreturn]] void Fail()
    {
        throw EDatabaseError(QStringLiteral("No se pudieron grabar los datos de demostración en %1: %2")
                                 .arg(m_table, m_query.lastError().text()));
    }
    QSqlQuery m_query;
    QString m_table;
    int m_columns = 0;
    int m_rows = 0;
};

struct Post { const char* code; const char* name; const char* grade; double salary; bool rural; };  // salary of the reference year
inline constexpr Post kPosts[] = {
    {"009001", "JEFE DE OFICINA", "01", 7800000, false},
    {"105002", "ASESOR", "02", 6900000, false},
    {"222003", "PROFESIONAL ESPECIALIZADO", "03", 5600000, false},
    {"219001", "PROFESIONAL UNIVERSITARIO", "01", 4300000, false},
    {"367004", "TÉCNICO ADMINISTRATIVO", "04", 2900000, false},
    {"314002", "TÉCNICO OPERATIVO", "02", 2600000, false},
    {"407005", "AUXILIAR ADMINISTRATIVO", "05", 2100000, false},
    {"440002", "SECRETARIO EJECUTIVO", "02", 2300000, false},
    {"480003", "CONDUCTOR MECÁNICO", "03", 1900000, false},
    {"4850", "CELADOR", "", 1650000, false},
    {"RU0101", "TRABAJADOR AGRÍCOLA", "01", 1530000, true},
    {"RU0202", "MAYORDOMO DE FINCA", "02", 1850000, true},
    {"RU0301", "OPERARIO DE MAQUINARIA AGRÍCOLA", "01", 1750000, true},
    {"RU0401", "VAQUERO ORDEÑADOR", "01", 1600000, true},
    {"RU05", "JORNALERO", "", 1530000, true},
};

// Yearly figures of the demo payroll (made-up).
// 'ref' is the demo's reference year (DemoCalendar); later years keep its figures.
inline double MinimumWage(int year, int ref)
{
    return year <= ref - 3 ? Round100(1530000 / std::pow(1.09, ref - year))
                           : year == ref - 2 ? 1300000 : year == ref - 1 ? 1423500 : 1530000;
}
inline double FoodSubsidy(int year, int ref) { return year <= ref - 2 ? 61000 : year == ref - 1 ? 66000 : 70600; }
inline double TransportAllowance(int year, int ref)
{
    return year <= ref - 2 ? 162000 : year == ref - 1 ? 200000 : 215000;
}

// The demo's months: the open payroll's month and the reference year whose increase was the
// last one paid. Everything else is placed relative to them.
struct DemoCalendar
{
    QDate open;   // first day of the open payroll's month
    int year;     // reference year

    explicit DemoCalendar(QDate openMonth)
        : open(openMonth.year(), openMonth.month(), 1), year(DemoReferenceYear(openMonth)) {}
    QDate lastDay() const { return MonthEnd(open); }
    QDate firstMonth() const { return QDate(year - 2, 1, 1); }
};

// ------------------------------------------------------------------ generated people

struct Loan { int conc; int seq; QDate start; int instalments; double instalment; double total; double thirdParty; };
struct Contract
{
    int company;
    double employee;
    QString number;
    const Post* post;
    QDate start;
    QDate retired;      // fec_deja; invalid while active
    QDate expiry;       // fec_venc
    QString reason;     // cod_mdej
    bool female;
    int eps, eps2;      // eps2 from July of the year before the reference year when not 0
    int afp;
    int afc;
    bool cooperative;
    std::vector<Loan> loans;
    const DemoCalendar* cal;
    bool active() const { return !retired.isValid(); }
    bool rural() const { return post->rural; }
    double salary(int year) const { return Round100(post->salary / std::pow(1.065, cal->year - year)); }
    QDate lastDay() const { return active() ? cal->lastDay() : retired; }
    int epsOn(QDate d) const { return eps2 != 0 && d >= QDate(cal->year - 1, 7, 1) ? eps2 : eps; }
};

class DemoWriter
{
public:
    DemoWriter(QSqlDatabase& db, QDate openMonth) : m_db(db), m_cal(openMonth), m_rng(20261227) {}
    void run();

private:
    QVariant D(QDate d) const { return StoredDate(m_db, d); }
    QVariant T(const QDateTime& d) const { return StoredDateTime(m_db, d); }
    Inserter& table(const QString& name, const QStringList& columns)
    {
        auto& slot = m_inserters[name];
        if (!slot)
            slot = std::make_unique<Inserter>(m_db, name, columns);
        return *slot;
    }

    void general();
    void company(int code);
    void people(int company, int count);
    void contract(const Contract& c, Rng& rng);
    void payroll(const Contract& c, Rng& rng);
    void absences(const Contract& c, Rng& rng);

    QSqlDatabase& m_db;
    const DemoCalendar m_cal;
    Rng m_rng;
    std::map<QString, std::unique_ptr<Inserter>> m_inserters;
    QSet<qint64> m_ids;
};

}  // namespace demodata
