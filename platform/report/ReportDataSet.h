#pragma once

#include "platform/report/ReportComponent.h"
#include "platform/values/Variant.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

namespace report {

// The cursor through which a report reads a data set. The name is the user name that
// templates write (<QryNmContr."cod_empl">). Field aliases, when set, are the only field
// names the report sees; without them every field of the source is visible under its own
// name. Field names match without regard to case.
class ReportDataSet : public ReportComponent
{
public:
    explicit ReportDataSet(const QString& userName = {}) : ReportComponent(userName) {}
    ~ReportDataSet() override;  // leaves every report it was added to

    const QString& userName() const { return name(); }
    void setUserName(const QString& value) { setName(value); }

    // alias -> source field; an empty list shows every source field.
    void setFieldAliases(const QList<QPair<QString, QString>>& aliases) { m_aliases = aliases; }
    const QList<QPair<QString, QString>>& fieldAliases() const { return m_aliases; }

    // Moves the source and fires the report's OnFirst / OnNext handlers for this data set.
    void first();
    void next();

    virtual bool eof() const = 0;
    virtual int recordCount() const = 0;

    // While a group footer prints after its data set moved on, fields read from the record
    // before the move (remembered by the report before every move of a grouped band).
    void rememberRecord();
    void setShowRemembered(bool on) { m_showRemembered = on && m_hasRemembered; }

    QStringList fieldNames() const;
    bool hasField(const QString& name) const;
    Variant value(const QString& field) const;  // raises EDatabaseError for an unknown field

protected:
    virtual void doFirst() = 0;
    virtual void doNext() = 0;
    virtual QStringList sourceFieldNames() const = 0;
    // The current record's value of a source field (the last record when at the end).
    virtual Variant sourceValue(const QString& sourceField) const = 0;

private:
    friend class Report;
    QString sourceField(const QString& field) const;  // empty when unknown
    // Every report holding this data set (one data set may feed several); report() is the last.
    QList<Report*> m_reports;
    QList<QPair<QString, QString>> m_aliases;
    QHash<QString, Variant> m_remembered;  // source field -> value
    bool m_hasRemembered = false;
    bool m_showRemembered = false;
};

// Rows held in memory: for reports that print computed lists, and for tests.
class MemoryDataSet : public ReportDataSet
{
public:
    MemoryDataSet(const QString& userName, const QStringList& fields, QList<QList<Variant>> rows = {});

    void appendRow(const QList<Variant>& row) { m_rows.append(row); }
    void clear() { m_rows.clear(); m_pos = 0; }
    int position() const { return m_pos; }

    bool eof() const override { return m_pos >= m_rows.size(); }
    int recordCount() const override { return int(m_rows.size()); }

protected:
    void doFirst() override { m_pos = 0; }
    void doNext() override { if (m_pos < m_rows.size()) ++m_pos; }
    QStringList sourceFieldNames() const override { return m_fields; }
    Variant sourceValue(const QString& sourceField) const override;

private:
    QStringList m_fields;
    QList<QList<Variant>> m_rows;
    int m_pos = 0;
};

}  // namespace report
