#pragma once

// The RTF export as a word processor shows it: LibreOffice converts it to PDF, and the words
// of that PDF are compared with those of the engine's own PDF, page by page.

#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace rtfcheck {

struct Word
{
    int page;
    QString text;
    double x, y, right, bottom;  // points
    int line = 0;  // the text line pdftotext reads it in, counted over the document
};

inline QList<Word> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(120000))
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QList<Word> words;
    int page = 0, line = 0;
    static const QRegularExpression tag(QStringLiteral(
        "<page |<line |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(u"<page")) {
            ++page;
            continue;
        }
        if (m.captured(0).startsWith(u"<line")) {
            ++line;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.append(Word{page, text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                          m.captured(4).toDouble(), line});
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

// How the word processor's pages agree with the engine's: per page whether the words are the
// same in the same reading order (top down by lines, a line left to right, so that two ways of
// grouping the same columns into blocks read alike), and how many of the engine's text lines
// stand in place, that is with every word found within toleranceMm (its left edge and its
// bottom) of the engine's.
struct PageAgreement
{
    bool sameWords = false;
    int lines = 0;
    int linesInPlace = 0;
    QString firstDifference;  // where the word sequences part, when they do
};

struct Agreement
{
    int officePages = 0;
    QList<PageAgreement> pages;  // the engine's pages, 0-based

    int pagesWithSameWords() const
    {
        return int(std::count_if(pages.begin(), pages.end(), [](const PageAgreement& p) { return p.sameWords; }));
    }
    // Share of the lines in place on the given pages (1-based; 0 and below count from the end).
    double linesInPlace(const QList<int>& numbers) const
    {
        int lines = 0, inPlace = 0;
        QList<int> seen;
        for (int n : numbers) {
            const int i = n > 0 ? n - 1 : int(pages.size()) - 1 + n;
            if (i < 0 || i >= pages.size() || seen.contains(i))
                continue;
            seen.append(i);
            lines += pages[i].lines;
            inPlace += pages[i].linesInPlace;
        }
        return lines > 0 ? double(inPlace) / lines : 1.0;
    }
};

// The words of a page in reading order: by lines (bottoms within 2 pt), each left to right.
inline QList<const Word*> readingOrder(QList<const Word*> words)
{
    std::stable_sort(words.begin(), words.end(), [](const Word* a, const Word* b) { return a->bottom < b->bottom; });
    QList<const Word*> out;
    for (qsizetype start = 0; start < words.size();) {
        qsizetype end = start + 1;
        while (end < words.size() && words[end]->bottom - words[start]->bottom <= 2.0)
            ++end;
        QList<const Word*> line = words.mid(start, end - start);
        std::stable_sort(line.begin(), line.end(), [](const Word* a, const Word* b) { return a->x < b->x; });
        out += line;
        start = end;
    }
    return out;
}

inline Agreement agreement(const QList<Word>& engine, const QList<Word>& office, double toleranceMm = 1.5)
{
    const double tolerance = toleranceMm * 72 / 25.4;
    Agreement out;
    int enginePages = 0;
    for (const Word& w : engine)
        enginePages = std::max(enginePages, w.page);
    for (const Word& w : office)
        out.officePages = std::max(out.officePages, w.page);
    out.pages.resize(enginePages);
    auto onPage = [](const QList<Word>& words, int page) {
        QList<const Word*> out;
        for (const Word& w : words)
            if (w.page == page)
                out.append(&w);
        return out;
    };
    for (int page = 1; page <= enginePages; ++page) {
        PageAgreement& a = out.pages[page - 1];
        const QList<const Word*> e = readingOrder(onPage(engine, page)), o = readingOrder(onPage(office, page));
        a.sameWords = e.size() == o.size();
        for (int i = 0; i < std::min(e.size(), o.size()); ++i) {
            if (e[i]->text != o[i]->text) {
                a.sameWords = false;
                a.firstDifference = QStringLiteral("word %1: \"%2\" against \"%3\"").arg(i).arg(o[i]->text, e[i]->text);
                break;
            }
        }
        if (!a.sameWords && a.firstDifference.isEmpty())
            a.firstDifference = QStringLiteral("%1 words against %2").arg(o.size()).arg(e.size());
        // Each engine word against the nearest unused office word of the same text.
        QList<bool> used(o.size(), false);
        QHash<int, bool> lineInPlace;
        for (const Word* w : e) {
            int best = -1;
            double distance = 1e9;
            for (int i = 0; i < o.size(); ++i) {
                if (used[i] || o[i]->text != w->text)
                    continue;
                const double d = std::hypot(o[i]->x - w->x, o[i]->bottom - w->bottom);
                if (d < distance) {
                    distance = d;
                    best = i;
                }
            }
            const bool inPlace = best >= 0 && std::abs(o[best]->x - w->x) <= tolerance
                                 && std::abs(o[best]->bottom - w->bottom) <= tolerance;
            if (best >= 0)
                used[best] = true;
            auto it = lineInPlace.find(w->line);
            if (it == lineInPlace.end())
                lineInPlace.insert(w->line, inPlace);
            else
                *it = *it && inPlace;
        }
        a.lines = int(lineInPlace.size());
        a.linesInPlace = int(std::count(lineInPlace.begin(), lineInPlace.end(), true));
    }
    return out;
}

// The RTF opened by LibreOffice and saved in another format (a filter such as "txt:Text" or
// "fodt") in workDir/lo; that file's text, empty when the conversion failed.
inline QString convertTo(const QString& rtf, const QString& workDir, const QString& filter, const QString& suffix)
{
    QProcess convert;
    convert.start(QStandardPaths::findExecutable(QStringLiteral("soffice")),
                  {QStringLiteral("-env:UserInstallation=file://") + workDir + QStringLiteral("/perfil"),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"),
                   workDir + QStringLiteral("/lo"), rtf});
    if (!convert.waitForFinished(300000))
        return {};
    QString name = rtf.section(u'/', -1);
    name = name.left(name.lastIndexOf(u'.')) + u'.' + suffix;
    QFile file(workDir + QStringLiteral("/lo/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The paragraphs LibreOffice reads in the RTF, one a line of its plain text.
inline QStringList officeParagraphs(const QString& rtf, const QString& workDir)
{
    QString text = convertTo(rtf, workDir, QStringLiteral("txt:Text (encoded):UTF8,LF,,,"), QStringLiteral("txt"));
    text.replace(QChar(0xFEFF), QString());
    text.replace(QChar(0xA0), u' ');
    return text.split(u'\n');
}

// How many frames (and other drawn objects) LibreOffice makes of the RTF.
inline int officeFrames(const QString& rtf, const QString& workDir)
{
    const QString xml = convertTo(rtf, workDir, QStringLiteral("fodt"), QStringLiteral("fodt"));
    return xml.isEmpty() ? -1 : int(xml.count(QStringLiteral("<draw:frame")));
}

// A prepared report exported to PDF and to RTF in folder, the RTF converted, and the words of
// both PDFs compared. ZB_RTF_LOOK names a folder that receives both PDFs for a look, as
// <name>-motor.pdf and <name>-office.pdf.
struct Comparison
{
    bool converted = false;
    QList<Word> engine;       // the words of the engine's PDF
    QStringList differences;  // empty when the two agree
    Agreement agreement;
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
    const QList<Word> office = pdfWords(converted);
    out.differences = differences(out.engine, office);
    out.agreement = rtfcheck::agreement(out.engine, office);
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
