#include "suite/server/db/PgClient.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QTime>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <libpq-fe.h>
#include <poll.h>

namespace PgClient {
namespace {

// Type OIDs of the catalogue that values are read by.
enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kRegproc = 24, kOid = 26, kXid = 28,
    kCid = 29, kFloat4 = 700, kFloat8 = 701, kAbstime = 702, kReltime = 703, kDate = 1082, kTime = 1083,
    kTimestamp = 1114, kTimestamptz = 1184, kTimetz = 1266, kBit = 1560, kVarbit = 1562, kNumeric = 1700,
};

// The grace after the statement's own limit before the server cancels it itself, and how long
// a cancelled run may take to stop before its connection is given up.
constexpr auto kGrace = std::chrono::seconds(2);
constexpr auto kStopping = std::chrono::seconds(5);

// The SQLSTATE that the guard function raises for a row too large.
constexpr const char* kRowTooLargeState = "ZB001";

QMetaType::Type typeOf(Oid oid)
{
    switch (oid) {
    case kBool: return QMetaType::Bool;
    case kInt8: return QMetaType::LongLong;
    case kInt2: case kInt4: case kOid: case kRegproc: case kXid: case kCid: return QMetaType::Int;
    case kNumeric: case kFloat4: case kFloat8: return QMetaType::Double;
    case kAbstime: case kReltime: case kDate: return QMetaType::QDate;
    case kTime: case kTimetz: return QMetaType::QTime;
    case kTimestamp: case kTimestamptz: return QMetaType::QDateTime;
    case kBytea: return QMetaType::QByteArray;
    default: return QMetaType::QString;
    }
}

double toDouble(const char* text, int length)
{
    bool ok = false;
    const double d = QByteArray::fromRawData(text, length).toDouble(&ok);
    if (ok)
        return d;
    if (qstricmp(text, "NaN") == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (qstricmp(text, "Infinity") == 0)
        return std::numeric_limits<double>::infinity();
    if (qstricmp(text, "-Infinity") == 0)
        return -std::numeric_limits<double>::infinity();
    return 0.0;
}

// A timestamp's text ("2024-01-05 10:00:00.5", with "+00" when it has a zone) as wall-clock time.
QDateTime toDateTime(const char* text, int length)
{
    QString s = QString::fromLatin1(text, length);
    const qsizetype n = s.size();
    if (n > 3 && (s[n - 3] == u'+' || s[n - 3] == u'-') && s[n - 6] != u'+' && s[n - 6] != u'-')
        s += QStringLiteral(":00");
    const QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    return dt.timeSpec() == Qt::LocalTime || !dt.isValid() ? dt : dt.toLocalTime();
}

QVariant valueOf(Oid oid, const char* text, int length)
{
    switch (typeOf(oid)) {
    case QMetaType::Bool:
        return QVariant(text[0] == 't');
    case QMetaType::LongLong:
        return QVariant(QByteArray::fromRawData(text, length).toLongLong());
    case QMetaType::Int:
        return QVariant(QByteArray::fromRawData(text, length).toInt());
    case QMetaType::Double:
        return QVariant(toDouble(text, length));
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(text, qMin(length, 12)), Qt::ISODateWithMs));
    case QMetaType::QDateTime:
        return QVariant(toDateTime(text, length));
    case QMetaType::QByteArray: {
        // Hex or escaped, as the session's bytea_output says.
        size_t size = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        if (!raw)
            return QVariant(QByteArray());
        QByteArray bytes(reinterpret_cast<const char*>(raw), qsizetype(size));
        PQfreemem(raw);
        return QVariant(bytes);
    }
    default:
        return QVariant(QString::fromUtf8(text, length));
    }
}

// A bound value in PostgreSQL's text form; null stays null.
QByteArray textOf(const QVariant& v)
{
    if (v.isNull())
        return QByteArray();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QByteArrayLiteral("t") : QByteArrayLiteral("f");
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QByteArray:
        return QByteArrayLiteral("\\x") + v.toByteArray().toHex();
    default:
        return v.toString().toUtf8();
    }
}

Failure failureOf(PGconn* conn, const PGresult* res)
{
    Failure f;
    const char* message = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (!message || !*message)
        message = PQerrorMessage(conn);
    f.text = QString::fromUtf8(message).trimmed();
    if (f.text.isEmpty())
        f.text = QStringLiteral("error de PostgreSQL");
    if (res)
        if (const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE))
            f.state = QString::fromLatin1(state);
    f.lost = PQstatus(conn) != CONNECTION_OK;
    return f;
}

// Runs a statement with no parameters through the extended protocol, which refuses a second one.
bool execOne(PGconn* conn, const QByteArray& sql, Failure& failure)
{
    PGresult* res = PQexecParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(res);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
        failure = failureOf(conn, res);
    PQclear(res);
    return ok;
}

// Prepares a text as the unnamed statement, which only parses and analyses it.
bool prepareUnnamed(PGconn* conn, const QByteArray& sql, Failure& failure)
{
    PGresult* res = PQprepare(conn, "", sql.constData(), 0, nullptr);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok)
        failure = failureOf(conn, res);
    PQclear(res);
    return ok;
}

// The client's text without the semicolons and spaces that may end it, so that it can stand
// inside parentheses.
QByteArray statementText(const QString& sql)
{
    QByteArray text = sql.toUtf8();
    qsizetype n = text.size();
    while (n > 0 && std::strchr("; \t\n\r\f", text[n - 1]) && text[n - 1] != '\0')
        --n;
    text.truncate(n);
    return text;
}

// The SQL of the bytes that a value of column c of the result takes on the wire, as a value of
// zb_c.zb_N; empty when they are a few at most (fixed length, or numeric of a declared precision).
// Every type reads as text, so a column whose type changes still analyses and the statement is
// compiled again.
QByteArray sizeOf(const PGresult* columns, int c)
{
    if (PQfsize(columns, c) > 0 || (PQftype(columns, c) == kNumeric && PQfmod(columns, c) != -1))
        return {};
    return "COALESCE(pg_catalog.octet_length(zb_c.zb_" + QByteArray::number(c + 1) + "::pg_catalog.text), 0)";
}

// The statement kept for a client's text (proven by the probe to be one statement of the kind).
// Its rows are measured in PostgreSQL, and one over maxRowBytes raises kRowTooLargeState there.
// A query keeps its columns (names, duplicates, types) and order: its text is planned on its own
// below the fence OFFSET 0, and the lateral alias names its columns by position. A change
// answers the number of rows it returns.
// The text was read whole by the grammar, so its parentheses, quotes and comments close within
// it and the wrapper's parentheses match each other; it is set on lines of its own for a
// closing "--" comment.
QByteArray guarded(const QByteArray& text, Kind kind, const PGresult* columns, int64_t maxRowBytes)
{
    const int n = PQnfields(columns);
    QByteArray sum;
    int last = 0;
    for (int c = 0; c < n; ++c) {
        const QByteArray size = sizeOf(columns, c);
        if (size.isEmpty())
            continue;
        sum += " OPERATOR(pg_catalog.+) " + size;
        last = c + 1;
    }
    QByteArray check;
    if (last > 0) {
        QByteArray names;
        for (int c = 1; c <= last; ++c)
            names += (c > 1 ? ", zb_" : "zb_") + QByteArray::number(c);
        const QByteArray cap = QByteArray::number(qlonglong(maxRowBytes));
        check = ", LATERAL (SELECT zb_i.*) zb_c(" + names + ") WHERE CASE WHEN (0::pg_catalog.int8" + sum
                + ") OPERATOR(pg_catalog.<=) " + cap + "::pg_catalog.int8 THEN true ELSE " + kGuardSchema
                + ".zb_row_too_large(" + cap + ") END";
    }
    if (kind == Kind::Change)
        return n == 0 ? text : "WITH zb_i AS (\n" + text + "\n) SELECT pg_catalog.count(*) FROM zb_i" + check;
    if (check.isEmpty())
        return text;
    return "SELECT zb_i.* FROM (SELECT * FROM (\n" + text + "\n) zb_t OFFSET 0) zb_i" + check;
}

} // namespace

PGconn* HandleOf(QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || (std::strcmp(v.typeName(), "PGconn*") != 0 && std::strcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(v.constData());
}

bool Keep(PGconn* conn, const QString& name, const QString& sql, Kind kind, int64_t maxRowBytes, Failure& failure)
{
    const QByteArray text = statementText(sql);
    // Parsing (and analysing) a probe runs nothing. A cursor holds only a query; a query in
    // WITH is a query, INSERT, UPDATE or DELETE, and never SELECT ... INTO.
    const QByteArray probe = kind == Kind::Query ? "DECLARE zb_probe NO SCROLL CURSOR FOR " + text
                                                 : "WITH zb_probe AS (" + text + "\n) SELECT 1";
    if (!prepareUnnamed(conn, probe, failure))
        return false;
    // Its columns, as PostgreSQL reads them, say how the kept statement measures its rows.
    if (!prepareUnnamed(conn, text, failure))
        return false;
    PGresult* columns = PQdescribePrepared(conn, "");
    const bool described = PQresultStatus(columns) == PGRES_COMMAND_OK;
    if (!described)
        failure = failureOf(conn, columns);
    const QByteArray body = described ? guarded(text, kind, columns, maxRowBytes) : QByteArray();
    PQclear(columns);
    if (!described)
        return false;
    // PREPARE admits queries, INSERT, UPDATE, DELETE and MERGE, one statement only.
    return execOne(conn, "PREPARE " + name.toLatin1() + " AS " + body, failure);
}

QString GuardSetup()
{
    return QStringLiteral(
        "CREATE SCHEMA IF NOT EXISTS %1; REVOKE ALL ON SCHEMA %1 FROM PUBLIC;"
        " CREATE OR REPLACE FUNCTION %2 RETURNS boolean LANGUAGE plpgsql COST 1 AS $f$ BEGIN"
        " RAISE EXCEPTION 'a row of the result takes more than % bytes', $1 USING ERRCODE = '%3'; END $f$;"
        " REVOKE ALL ON FUNCTION %2 FROM PUBLIC")
        .arg(QLatin1String(kGuardSchema), QLatin1String(kGuardFunction), QLatin1String(kRowTooLargeState));
}

bool RowTooLarge(const Failure& failure)
{
    return failure.state == QLatin1String(kRowTooLargeState);
}

bool Parses(PGconn* conn, const QString& sql)
{
    PGresult* res = PQprepare(conn, "", sql.toUtf8().constData(), 0, nullptr);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    return ok;
}

bool Exec(PGconn* conn, const QString& sql, Failure& failure)
{
    PGresult* res = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(res);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
        failure = failureOf(conn, res);
    PQclear(res);
    // Only the server's own statements come here: nothing is left to read.
    while (PGresult* more = PQgetResult(conn))
        PQclear(more);
    return ok;
}

bool InTransaction(PGconn* conn)
{
    const PGTransactionStatusType t = PQtransactionStatus(conn);
    return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

QString SessionOptions()
{
    return QStringLiteral("-c DateStyle=ISO -c TimeZone=UTC -c IntervalStyle=postgres -c bytea_output=hex"
                          " -c extra_float_digits=3 -c client_encoding=UTF8");
}

Rows::Rows(PGconn* conn, const QString& name, const QList<QVariant>& values, int timeoutSeconds,
           int64_t maxRowBytes)
    : m_conn(conn),
      m_deadline(timeoutSeconds > 0 ? std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds) + kGrace
                                    : std::chrono::steady_clock::time_point::max()),
      m_maxRowBytes(maxRowBytes)
{
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
    texts.reserve(size_t(values.size()));
    for (const QVariant& v : values) {
        texts.push_back(textOf(v));
        pointers.push_back(v.isNull() ? nullptr : texts.back().constData());
    }
    const QByteArray statement = name.toLatin1();
    if (!PQsendQueryPrepared(conn, statement.constData(), int(pointers.size()), pointers.data(), nullptr, nullptr, 0)) {
        m_failure = failureOf(conn, nullptr);
        m_done = true;
        return;
    }
    PQsetSingleRowMode(conn);
}

Rows::~Rows()
{
    if (!m_done) {
        cancel();
        finish();
    }
}

void Rows::cancel()
{
    if (PGcancel* c = PQgetCancel(m_conn)) {
        char error[256];
        PQcancel(c, error, sizeof error);
        PQfreeCancel(c);
    }
    m_deadline = std::chrono::steady_clock::now() + kStopping;
}

PGresult* Rows::nextResult()
{
    const int fd = PQsocket(m_conn);
    while (PQisBusy(m_conn)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= m_deadline) {
            if (m_cancelled || m_failure.lost) {
                m_failure.text = QStringLiteral("PostgreSQL no terminó la sentencia cancelada");
                m_failure.lost = true;
                return nullptr;
            }
            m_cancelled = true;
            cancel();
            continue;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - now).count();
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(qMin<long long>(wait, 60000)));
        if (ready < 0 && errno != EINTR) {
            m_failure = failureOf(m_conn, nullptr);
            m_failure.lost = true;
            return nullptr;
        }
        if (ready > 0 && !PQconsumeInput(m_conn)) {
            m_failure = failureOf(m_conn, nullptr);
            m_failure.lost = true;
            return nullptr;
        }
    }
    return PQgetResult(m_conn);
}

void Rows::describe(const PGresult* res)
{
    m_described = true;
    const int n = PQnfields(res);
    for (int c = 0; c < n; ++c) {
        const Oid oid = PQftype(res, c);
        QSqlField f(QString::fromUtf8(PQfname(res, c)), QMetaType(typeOf(oid)));
        int length = PQfsize(res, c);
        const int mod = PQfmod(res, c);
        if (oid == kNumeric)
            length = mod != -1 ? (mod >> 16) : length;
        else if (oid == kBit || oid == kVarbit)
            length = mod;
        else if (length == -1 && mod >= 4)
            length = mod - 4;  // varchar(n), char(n)
        f.setLength(length);
        m_record.append(f);
        m_types.append(int(oid));
    }
}

bool Rows::next(QList<QVariant>& row)
{
    return step(&row);
}

bool Rows::skip()
{
    return step(nullptr);
}

bool Rows::step(QList<QVariant>* row)
{
    if (m_done)
        return false;
    PGresult* res = nextResult();
    if (!res) {
        m_done = true;
        return false;
    }
    switch (PQresultStatus(res)) {
    case PGRES_SINGLE_TUPLE: {
        if (!m_described)
            describe(res);
        const int n = int(m_types.size());
        int64_t bytes = 0;
        for (int c = 0; c < n; ++c)
            bytes += PQgetlength(res, 0, c);
        m_largestRow = qMax(m_largestRow, bytes);
        if (m_maxRowBytes > 0 && bytes > m_maxRowBytes) {
            PQclear(res);
            SqlValues::RowTooLarge(m_maxRowBytes);
        }
        if (row) {
            row->clear();
            row->reserve(n);
            for (int c = 0; c < n; ++c) {
                if (PQgetisnull(res, 0, c))
                    row->append(QVariant(QMetaType(typeOf(Oid(m_types[c])))));
                else
                    row->append(valueOf(Oid(m_types[c]), PQgetvalue(res, 0, c), PQgetlength(res, 0, c)));
            }
        }
        PQclear(res);
        return true;
    }
    case PGRES_TUPLES_OK:
        if (!m_described)
            describe(res);
        break;
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY:
        break;
    case PGRES_COPY_IN:
    case PGRES_COPY_OUT:
    case PGRES_COPY_BOTH:
        // Never prepared by Keep; a connection in that state is given up.
        m_failure.text = QStringLiteral("respuesta inesperada de PostgreSQL");
        m_failure.lost = true;
        PQclear(res);
        m_done = true;
        return false;
    default:
        if (!m_failure.failed())
            m_failure = failureOf(m_conn, res);
        break;
    }
    PQclear(res);
    finish();
    return false;
}

void Rows::finish()
{
    m_done = true;
    while (!m_failure.lost) {
        PGresult* res = nextResult();
        if (!res)
            break;
        const ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_FATAL_ERROR && !m_failure.failed())
            m_failure = failureOf(m_conn, res);
        PQclear(res);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
            m_failure.lost = true;
    }
}

} // namespace PgClient
