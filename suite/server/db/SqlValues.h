#pragma once

#include "platform/data/DataPacket.h"
#include "platform/values/Variant.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <atomic>

// Conversions between the platform's values and Qt SQL values on the server's engine.
namespace SqlValues {

// A value to bind: coerced to the parameter's data type when one is given; dates become
// REAL day serials on SQLite and date-times on PostgreSQL. Raises EServerError when the value
// cannot take the type.
QVariant ToSql(const Variant& value, TFieldType type, bool sqlite, const QString& name);

// Caps on one result; 0 is no cap.
struct ResultLimits
{
    int maxRows = 0;
    int64_t maxBytes = 0;  // of the values' contents, roughly
    int64_t maxRowBytes = 0;  // of one row: characters of texts, bytes of the rest
    // Results being read at once by all requests share inFlight (an estimate of the memory their
    // rows and packets hold); past budget a result is refused.
    std::atomic<int64_t>* inFlight = nullptr;
    int64_t budget = 0;
};

// What one result holds of the budget that the results in flight share, from its first row
// until its reply has been handed over; given back when it ends, however it ends. Movable.
class ResultShare
{
public:
    ResultShare() = default;
    ResultShare(std::atomic<int64_t>* inFlight, int64_t budget) : m_inFlight(inFlight), m_budget(budget) {}
    ResultShare(ResultShare&& other) noexcept { *this = std::move(other); }
    ResultShare& operator=(ResultShare&& other) noexcept;
    ~ResultShare() { Release(); }

    // Holds at least bytes (with some room to grow); past the budget the result is refused
    // with a "try again" message, and what it holds stays held until it is released.
    void Cover(int64_t bytes);
    int64_t Held() const { return m_held; }
    void Release();

private:
    std::atomic<int64_t>* m_inFlight = nullptr;
    int64_t m_budget = 0;
    int64_t m_held = 0;
};

// The rows of an executed statement, one at a time.
class RowSource
{
public:
    virtual ~RowSource() = default;
    // The next row's values; false at the end (or when reading failed).
    virtual bool next(QList<QVariant>& row) = 0;
    // The result's fields; known once next was called.
    virtual QSqlRecord record() const = 0;
};

// Refuses a result past limits.maxBytes.
[[noreturn]] void ResultTooLarge(int64_t maxBytes);
// Refuses a result that finds no room now in the server's memory: try again.
[[noreturn]] void NoRoomForResult();
// Refuses a row past limits.maxRowBytes.
[[noreturn]] void RowTooLarge(int64_t maxRowBytes);
// What a value counts towards its row's cap: characters of a text, bytes of a blob, 8 otherwise.
int64_t RowBytes(const QVariant& value);

// Reads all rows of a source into a packet; as ReadPacket below.
TDataPacket ReadRows(RowSource& rows, bool sqlite, const QHash<QString, QString>& dateColumns,
                     const ResultLimits& limits = {}, ResultShare* keep = nullptr);

// Reads all rows of an executed query into a packet. On SQLite, numeric values of columns
// named in dateColumns (upper case) or named FEC_... / FECHA... come back as dates. A result
// past a limit raises EServerError as soon as it passes it. With keep, the result's share of
// the budget goes there (it covers the packet and its encoded reply); else it ends here.
TDataPacket ReadPacket(QSqlQuery& query, bool sqlite, const QHash<QString, QString>& dateColumns,
                       const ResultLimits& limits = {}, ResultShare* keep = nullptr);

// A single value of a result row as a platform value (for scalar look-ups).
Variant FromSql(const QVariant& value);

} // namespace SqlValues
