#pragma once

#include "platform/report/RenderedPage.h"

#include <QString>

#include <vector>

namespace report {

// A prepared report kept in a file of ours: its pages, exactly as laid out, and its outline.
struct PreparedReport
{
    std::vector<RenderedPage> pages;
    std::vector<OutlineEntry> outline;
};

// The suffix and the filter of the file dialogs.
inline constexpr char16_t kPreparedSuffix[] = u"zbp";
QString preparedFilter();

// Written whole or not at all; a failure raises EInOutError.
void savePrepared(const PreparedReport& report, const QString& path);
// Raises EInOutError when the file cannot be read or is not a prepared report of ours.
PreparedReport loadPrepared(const QString& path);

}  // namespace report
