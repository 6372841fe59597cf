#pragma once

// The RTF export as a word processor shows it: LibreOffice converts it to PDF, and the words
// of that PDF are compared with those of the engine's own PDF, page by page.

#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>

namespace rtfcheck {

struct Word
{
    int page;
    QString text;
    double x, y, right, bottom;  // points
};

inline QList<Word> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QList<Word> words;
    int page = 0;
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(u"<page")) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.append(Word{page, text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                          m.captured(4).toDouble()});
    }
    return words;
}

// Empty when LibreOffice and pdftotext are here; else why the check cannot run.
inline QString missingTools()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        return QStringLiteral("LibreOffice is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return QStringLiteral("pdftotext is not installed");
    return {};
}

// Converts the RTF into a PDF in workDir (LibreOffice with a profile of its own there); the
// PDF's path, or empty when the conversion failed.
inline QString convertToPdf(const QString& rtf, const QString& workDir)
{
    QProcess convert;
    convert.start(QStandardPaths::findExecutable(QStringLiteral("soffice")),
                  {QStringLiteral("-env:UserInstallation=file://") + workDir + QStringLiteral("/perfil"),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), workDir + QStringLiteral("/lo"), rtf});
    if (!convert.waitForFinished(300000))
        return {};
    QString name = rtf.section(u'/', -1);
    name = name.left(name.lastIndexOf(u'.')) + QStringLiteral(".pdf");
    const QString pdf = workDir + QStringLiteral("/lo/") + name;
    return QFile::exists(pdf) ? pdf : QString();
}

// One line per difference: a word missing, added, or more than toleranceMm away (its left
// edge and its bottom) from where the engine put it.
inline QStringList differences(const QList<Word>& engine, const QList<Word>& office, double toleranceMm = 1.0)
{
    const double tolerance = toleranceMm * 72 / 25.4;
    QStringList out;
    int enginePages = 0, officePages = 0;
    for (const Word& w : engine)
        enginePages = std::max(enginePages, w.page);
    for (const Word& w : office)
        officePages = std::max(officePages, w.page);
    if (enginePages != officePages)
        out << QStringLiteral("%1 pages against %2").arg(officePages).arg(enginePages);
    QList<bool> used(office.size(), false);
    for (const Word& w : engine) {
        int best = -1;
        double distance = 1e9;
        for (int i = 0; i < office.size(); ++i) {
            const Word& o = office[i];
            if (used[i] || o.page != w.page || o.text != w.text)
                continue;
            const double d = std::hypot(o.x - w.x, o.bottom - w.bottom);
            if (d < distance) {
                distance = d;
                best = i;
            }
        }
        if (best < 0) {
            out << QStringLiteral("page %1: \"%2\" missing").arg(w.page).arg(w.text);
            continue;
        }
        used[best] = true;
        const Word& o = office[best];
        if (std::abs(o.x - w.x) > tolerance || std::abs(o.bottom - w.bottom) > tolerance)
            out << QStringLiteral("page %1: \"%2\" at %3,%4 instead of %5,%6 (pt)")
                       .arg(w.page).arg(w.text).arg(o.x, 0, 'f', 1).arg(o.bottom, 0, 'f', 1).arg(w.x, 0, 'f', 1)
                       .arg(w.bottom, 0, 'f', 1);
    }
    for (int i = 0; i < office.size(); ++i)
        if (!used[i])
            out << QStringLiteral("page %1: \"%2\" added").arg(office[i].page).arg(office[i].text);
    return out;
}

// A prepared report exported to PDF and to RTF in folder, the RTF converted, and the words of
// both PDFs compared. ZB_RTF_LOOK names a folder that receives both PDFs for a look, as
// <name>-motor.pdf and <name>-office.pdf.
struct Comparison
{
    bool converted = false;
    QList<Word> engine;       // the words of the engine's PDF
    QStringList differences;  // empty when the two agree
};

template <class PreparedReport>
Comparison compareExports(PreparedReport& report, const QString& folder, const QString& name)
{
    Comparison out;
    const QString pdf = folder + u'/' + name + QStringLiteral(".pdf");
    const QString rtf = folder + u'/' + name + QStringLiteral(".rtf");
    report.ExportToPdf(pdf);
    report.ExportToRtf(rtf);
    const QString converted = convertToPdf(rtf, folder);
    if (converted.isEmpty())
        return out;
    out.converted = true;
    out.engine = pdfWords(pdf);
    out.differences = differences(out.engine, pdfWords(converted));
    if (qEnvironmentVariableIsSet("ZB_RTF_LOOK")) {
        const QString look = qEnvironmentVariable("ZB_RTF_LOOK") + u'/' + name;
        QFile::remove(look + QStringLiteral("-motor.pdf"));
        QFile::remove(look + QStringLiteral("-office.pdf"));
        QFile::copy(pdf, look + QStringLiteral("-motor.pdf"));
        QFile::copy(converted, look + QStringLiteral("-office.pdf"));
    }
    return out;
}

}  // namespace rtfcheck
