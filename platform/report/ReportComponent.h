#pragma once

#include <QString>

namespace report {

class Report;

// Anything a report finds by name: pages, bands, objects and report data sets.
class ReportComponent
{
public:
    explicit ReportComponent(QString name = {}) : m_name(std::move(name)) {}
    virtual ~ReportComponent() = default;
    ReportComponent(const ReportComponent&) = delete;
    ReportComponent& operator=(const ReportComponent&) = delete;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    Report* report() const { return m_report; }

private:
    friend class Report;
    QString m_name;
    Report* m_report = nullptr;
};

}  // namespace report
