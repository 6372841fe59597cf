/*
 * Exports prepared pages to PDF, JPEG and RTF and reads the results back to see whether text,
 * colours, positions and pictures survive. The ReportExports fixture prepares the "details" sample
 * and a temporary folder before its tests; the remaining tests build their own Report and mostly
 * check the bytes from rtfDocument directly. RTF is turned back into plain text by rtfText, images
 * are judged by counting dark pixels inside an item's rectangle, and PDF goes through external
 * programs. Tests that depend on such programs are skipped where those are not installed.
 */
#include "ReportTestData.h"

#include "platform/report/ReportExport.h"
#include "platform/report/Units.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace report;

namespace {

// googletest builds a new fixture for each test, so every test has its own pages and an empty
// folder, which goes away with the fixture.
class ReportExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrepareSample(r, data, QStringLiteral("details"));
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can index pages
        // 0 and 1 without checking.
        ASSERT_EQ(r.PreparedPageCount(), 2);
        ASSERT_TRUE(dir.isValid());
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Finds the n-th item of a name on a page, counting from zero. The reference points into r's
    // prepared pages and holds only until they are prepared again.
    const RenderedItem& item(int page, const QString& name, int occurrence = 0) const
    {
        for (const RenderedItem& i : r.preparedPages()[page].items) {
            // The counter drops only on a matching name, because && stops before it otherwise.
            // With occurrence 1 the first match compares 1 with 0 and leaves 0; the second match
            // is returned.
            if (i.name == name && occurrence-- == 0)
                return i;
        }
        // A reference has no empty value to return, so a missing item ends the test with an error
        // that names it.
        throw Exception(QStringLiteral("sin ") + name);
    }

    // Counts pixels darker than mid-grey. The area is cut to the image first, so a rectangle
    // wholly outside it gives 0 and no pixel is read out of range.
    static int darkPixels(const QImage& image, const QRect& area)
    {
        int dark = 0;
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=
        // in both loops.
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    }

    static QRect pixels(const QRectF& dots, double dpi)
    {
        const double s = dpi / Units::kDotsPerInch;
        // Scales page dots to image pixels, for example by 100 / kDotsPerInch at 100 dpi. The
        // result is widened to whole pixels and then drawn in by one on each side, so that borders
        // and blurred edges are not counted as text.
        return QRectF(dots.x() * s, dots.y() * s, dots.width() * s, dots.height() * s).toAlignedRect().adjusted(1, 1, -1, -1);
    }

    // Members are destroyed in reverse order, so data goes before r. The report has to cope with
    // its data sets disappearing first, which a test in ReportExpressionTest.cpp checks.
    Report r;
    ReportTestData data;
    QTemporaryDir dir;
};

// Returns the program's output, or an empty string if it did not start, ran over a minute or ended
// with an error. Empty output looks the same, so callers check the text or the file produced.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Plain text of an RTF document, with a check that its groups balance.
QString rtfText(const QByteArray& rtf, bool& balanced)
{
    QString out;
    int depth = 0;
    balanced = true;
    // One entry per open group plus a base entry: whether text at that level is left out. A new
    // group inherits its parent's state, and closing it restores the state from before.
    QList<bool> skip{false};
    for (int i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            skip.append(skip.last());
        } else if (c == '}') {
            // Going below zero is remembered at once, since a later opening brace could bring the
            // depth back to 0 and hide it.
            if (--depth < 0)
                balanced = false;
            // The base entry stays even after a surplus closing brace, so last() has something to
            // read.
            if (skip.size() > 1)
                skip.removeLast();
        } else if (c == '\\') {
            const char n = i + 1 < rtf.size() ? rtf[i + 1] : 0;
            // Escaped characters are text, not control words. \~ is a non-breaking space and is
            // read as a plain blank, so results can be compared with ordinary strings.
            if (n == '\\' || n == '{' || n == '}' || n == '~') {
                if (!skip.last()) out += n == '~' ? QChar(u' ') : QChar(n);
                ++i;
                continue;
            }
            // \* marks a group that readers may ignore, so its content is not part of the visible
            // text.
            if (n == '*') {
                skip.last() = true;
                ++i;
                continue;
            }
            // Reads a control word: letters, an optional signed number, and one blank that ends
            // the word and is not text. For "\cf2 Hola" the word is "cf", the number "2", and
            // reading goes on at the H.
            int j = i + 1;
            while (j < rtf.size() && std::isalpha(uchar(rtf[j])))
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            int k = j;
            if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(uchar(rtf[k])))) {
                ++k;
                while (k < rtf.size() && std::isdigit(uchar(rtf[k])))
                    ++k;
            }
            const QByteArray param = rtf.mid(j, k - j);
            if (k < rtf.size() && rtf[k] == ' ')
                ++k;
            if (word == "bin") {
                // \bin is followed by that many raw bytes, which may contain braces or
                // backslashes, so they are jumped over. The -1 makes up for the loop's own ++i.
                i = k + param.toInt() - 1;  // binary data
                continue;
            }
            if (word == "u") {
                if (!skip.last()) out += QChar(char16_t(int16_t(param.toInt())));
                // The ? is the substitute for readers without Unicode; keeping it would add a
                // character to the text.
                if (k < rtf.size() && rtf[k] == '?') ++k;
            } else if (word == "par" || word == "line" || word == "cell") {
                // The end of a cell counts as a line break too, so splitting the result at line
                // breaks gives each cell's text as a separate entry.
                if (!skip.last()) out += u'\n';
            } else if (word == "fonttbl" || word == "colortbl" || word == "pict") {
                // Font names, colours and picture data are not page text. The mark lasts until the
                // enclosing group closes.
                skip.last() = true;
            }
            i = k - 1;
        } else if (c != '\n' && c != '\r' && !skip.last()) {
            out += QChar(c);
        }
    }
    // The comma expression clears balanced for groups left open at the end, yet still returns the
    // text read so far.
    return depth == 0 && balanced ? out : (balanced = false, out);
}

}  // namespace

TEST_F(ReportExports, PdfTextReadsBackAndItsPagesRender)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftotext.isEmpty() || pdftoppm.isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    r.ExportToPdf(path("hoja.pdf"));
    // The final "-" sends the text to standard output, where run picks it up.
    const QString text = run(pdftotext, {QStringLiteral("-layout"), path("hoja.pdf"), QStringLiteral("-")});
    ASSERT_FALSE(text.isEmpty());
    // pdftotext ends each page with a form feed, so two pages give two, and the sections between
    // them are the pages' texts.
    EXPECT_EQ(text.count(u'\f'), 2);
    const QString page1 = text.section(u'\f', 0, 0), page2 = text.section(u'\f', 1, 1);
    for (const char16_t* s : {u"HOJA DE PRUEBA", u"Empleado ANA PÉREZ", u"$ 1.500.000,00", u"TOTAL $ 1.750.000,75",
                              u"Firma: JEFE DE PERSONAL", u"[Cargo] <b>1"})
        EXPECT_TRUE(page1.contains(QString::fromUtf16(s))) << QString::fromUtf16(s).toStdString();
    EXPECT_TRUE(page2.contains(QStringLiteral("Empleado LUIS GÓMEZ")));
    EXPECT_FALSE(page2.contains(QStringLiteral("ANA")));

    // Renders page 1 only, at 60 dpi. The last argument is a prefix to which the program adds the
    // page number, hence hoja-1.png. A4 gives about 496 x 702 pixels: 210 / 25.4 * 60 and 297 /
    // 25.4 * 60.
    run(pdftoppm, {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"), QStringLiteral("1"),
                   QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), path("hoja.pdf"), path("hoja")});
    QImage png(path("hoja-1.png"));
    ASSERT_FALSE(png.isNull());
    EXPECT_NEAR(png.width(), 210 / 25.4 * 60, 2);
    EXPECT_NEAR(png.height(), 297 / 25.4 * 60, 2);
    EXPECT_GT(darkPixels(png, pixels(item(0, QStringLiteral("mmMembrete")).rect, 60)), 20);
}

TEST_F(ReportExports, JpegPagesAtTheChosenResolutionShowTextButNotWhiteOnWhite)
{
    const QStringList files = r.ExportToJpeg(path("hoja.jpg"), 100, 95);
    ASSERT_EQ(files, (QStringList{path("hoja_1.jpg"), path("hoja_2.jpg")}));
    QImage page(files.first());
    ASSERT_FALSE(page.isNull());
    // A4 at 100 dpi is 826.8 x 1169.3 pixels; the expected size is that rounded up.
    EXPECT_EQ(page.size(), QSize(827, 1170));
    // The first item date prints; the zero date of the second is white on white.
    EXPECT_GT(darkPixels(page, pixels(item(0, QStringLiteral("mmFecha"), 0).rect, 100)), 10);
    EXPECT_EQ(darkPixels(page, pixels(item(0, QStringLiteral("mmFecha"), 1).rect, 100)), 0);
    // A single page goes to the path as given.
    EXPECT_EQ(exportJpeg(r.preparedPages(), path("uno.jpg"), 50, 80, 1), QStringList{path("uno.jpg")});
    EXPECT_FALSE(QImage(path("uno.jpg")).isNull());
}

TEST_F(ReportExports, RtfHoldsEachMemoWholeInOneCellPageAfterPage)
{
    r.ExportToRtf(path("hoja.rtf"));
    QFile f(path("hoja.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    ASSERT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    bool balanced = false;
    const QStringList paragraphs = rtfText(rtf, balanced).split(u'\n');
    EXPECT_TRUE(balanced);
    EXPECT_EQ(rtf.count("\\pagebb"), 1);  // the second page starts on a page of its own
    // Every memo's text whole in one paragraph, without the blanks the page does not print.
    for (const char16_t* s : {u"HOJA DE PRUEBA", u"Empleado ANA PÉREZ", u"Empleado LUIS GÓMEZ", u"TOTAL $ 1.750.000,75",
                              u"[Cargo] <b>1", u"Firma: JEFE DE PERSONAL"})
        EXPECT_TRUE(paragraphs.contains(QString::fromUtf16(s))) << QString::fromUtf16(s).toStdString();
    // Memos are table cells, one paragraph each; only a memo over another is a frame: the
    // zero dates printed white over their item, which keep their white.
    int memos = 0, over = 0, hidden = 0;
    for (const RenderedPage& p : r.preparedPages())
        for (const RenderedItem& i : p.items) {
            // Comparisons add 0 or 1: memos counts the text items, over the date memos, hidden the
            // dates printed in white.
            memos += i.kind == RenderedItem::Kind::Text;
            over += i.name == u"mmFecha";
            hidden += i.name == u"mmFecha" && i.font.color == Qt::white;
        }
    ASSERT_GT(hidden, 0);
    EXPECT_EQ(rtf.count("\\pvpg"), over);
    EXPECT_GE(rtf.count("\\cell"), memos - over);
    // Splitting the colour table at its semicolons leaves "{\colortbl" as entry 0, so an entry's
    // index is the number \cf uses. The blank added after it keeps \cf2 from matching \cf20. If
    // white were missing, the index would be -1 and no frame would be counted.
    const QList<QByteArray> colors = rtf.mid(rtf.indexOf("{\\colortbl"), rtf.indexOf("}", rtf.indexOf("{\\colortbl")) - rtf.indexOf("{\\colortbl")).split(';');
    const QByteArray white = "\\cf" + QByteArray::number(colors.indexOf("\\red255\\green255\\blue255")) + ' ';
    int whiteFrames = 0;
    // Relies on the export writing each frame, with its colour, on a line of its own.
    for (const QByteArray& line : rtf.split('\n'))
        whiteFrames += line.contains("\\pvpg") && line.contains(white);
    EXPECT_EQ(whiteFrames, hidden);
    // The signature's top side is its cell's border.
    EXPECT_TRUE(rtf.contains("\\clbrdrt\\brdrs\\brdrw15"));
}

// A memo split over pages: each page's part holds its own paragraphs, every paragraph once,
// in order; the box around it is drawn once a page.
TEST(ReportRtf, ASplitMemoKeepsEachParagraphOnceOnItsPage)
{
    Report r;
    ReportTestData data;
    PrepareSample(r, data, QStringLiteral("split"));
    ASSERT_GE(r.PreparedPageCount(), 2);
    bool balanced = false;
    const QByteArray rtf = rtfDocument(r.preparedPages());
    const QStringList paragraphs = rtfText(rtf, balanced).split(u'\n');
    EXPECT_TRUE(balanced);
    // The band's box, open where the band goes on, is one drawn shape a page.
    EXPECT_EQ(rtf.count("{\\sn shapeType}{\\sv 0}"), r.PreparedPageCount());
    // Anchored at the start, so only entries that begin a paragraph count. A piece cut off and
    // carried over without its beginning would make the total differ from 90.
    const QStringList notes = paragraphs.filter(QRegularExpression(QStringLiteral("^Párrafo \\d+:")));
    ASSERT_EQ(notes.size(), 90);
    for (int i = 0; i < 90; ++i)
        EXPECT_TRUE(notes[i].startsWith(QStringLiteral("Párrafo %1:").arg(i + 1))) << notes[i].toStdString();
}

// Text that looks like RTF, accents, symbols and control characters: the RTF reads back as the
// page prints it, with no raw control character in the file.
TEST(ReportRtf, HostileTextReadsBackLiterally)
{
    // text is what the host writes into the memo; reads is what must come back from the RTF. The
    // two differ only for control characters, which disappear, and for a tab, which becomes one
    // blank.
    struct Case { QString text; QString reads; };
    const Case cases[] = {
        {u"{\\rtf1 \\b negrita} \\par \\'e9 }{"_qs, u"{\\rtf1 \\b negrita} \\par \\'e9 }{"_qs},
        {u"Ñandú acción pingüino ¿sí? ¡ya! € “comillas” 😀"_qs, u"Ñandú acción pingüino ¿sí? ¡ya! € “comillas” 😀"_qs},
        {u"campana\u0007 nulo\u0001 fin\tcon tabulador"_qs, u"campana nulo fin con tabulador"_qs},
        {u"dos  blancos   y tres"_qs, u"dos  blancos   y tres"_qs},
    };
    for (const Case& c : cases) {
        Report r;
        r.LoadFromXml(R"(<Report><Page name="P" paper="A4"><MasterData name="M" rowCount="1" height="10">
          <Memo name="mmTexto" width="190" height="10" text="x"/></MasterData></Page></Report>)");
        // The text is set from a handler and not in the XML, which does not allow characters such
        // as U+0001. setText also keeps it from being evaluated. The lambda refers to r and c,
        // which both outlive PrepareReport.
        r.SetHandler(u"M"_qs, u"OnBeforePrint"_qs, [&](ReportComponent&) { r.FindMemo(u"mmTexto"_qs)->setText(c.text); });
        r.PrepareReport();
        const QByteArray rtf = rtfDocument(r.preparedPages());
        bool balanced = false;
        const QStringList paragraphs = rtfText(rtf, balanced).split(u'\n');
        EXPECT_TRUE(balanced) << c.text.toStdString();
        EXPECT_TRUE(paragraphs.contains(c.reads)) << c.text.toStdString() << "\n" << paragraphs.join(u'|').toStdString();
        // uchar matters: where char is signed, bytes above 127 would be negative and count as
        // below 32.
        EXPECT_FALSE(std::any_of(rtf.begin(), rtf.end(), [](char b) { return uchar(b) < 32 && b != '\n'; }))
            << c.text.toStdString();
    }
}

// A word processor opens the RTF and finds the texts in it (runs where one is installed).
TEST_F(ReportExports, RtfOpensInAWordProcessor)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (soffice.isEmpty() || pdftotext.isEmpty())
        GTEST_SKIP() << "no word processor or pdftotext here";
    r.ExportToRtf(path("hoja.rtf"));
    QProcess convert;
    convert.setWorkingDirectory(dir.path());
    // A profile inside the temporary folder keeps this run apart from the user's own profile and
    // from a copy that is already open.
    convert.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/lo"),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                            QStringLiteral("--outdir"), dir.path(), path("hoja.rtf")});
    ASSERT_TRUE(convert.waitForFinished(120000));
    // The end of the process alone does not prove a conversion, so the resulting file is checked
    // as well.
    ASSERT_TRUE(QFile::exists(path("hoja.pdf"))) << convert.readAllStandardError().toStdString();
    QProcess text;
    text.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path("hoja.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char16_t* s : {u"ANA PÉREZ", u"LUIS GÓMEZ", u"1.750.000,75"})
        EXPECT_TRUE(out.contains(QString::fromUtf16(s))) << QString::fromUtf16(s).toStdString() << "\n" << out.toStdString();
}

TEST_F(ReportExports, WritingToAMissingFolderFails)
{
    EXPECT_THROW(r.ExportToPdf(path("no/existe/hoja.pdf")), EInOutError);
    EXPECT_THROW(r.ExportToRtf(path("no/existe/hoja.rtf")), EInOutError);
    EXPECT_THROW(r.ExportToJpeg(path("no/existe/hoja.jpg")), EInOutError);
    // The folder exists this time; the error must come from the empty page list.
    EXPECT_THROW(exportPdf({}, path("vacio.pdf")), Exception);
}

TEST(ReportPictures, PictureFromTheTemplateFolderPaintsAndTravelsToRtf)
{
    QTemporaryDir dir;
    QImage emblem(40, 40, QImage::Format_RGB32);
    emblem.fill(Qt::black);
    ASSERT_TRUE(emblem.save(dir.filePath(QStringLiteral("escudo.png"))));
    QFile xml(dir.filePath(QStringLiteral("plantilla.xml")));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(R"(<Report><Page name="P" paper="A4">
      <MasterData name="M" rowCount="1" height="30">
        <Picture name="Escudo" left="10" top="5" width="40" height="20" source="escudo.png"/>
        <Line name="Raya" left="0" top="28" width="190" height="0" lineWidth="0.5"/>
      </MasterData></Page></Report>)");
    // Closing writes out what is still buffered; LoadFromFile opens the file by name right after.
    xml.close();
    Report r;
    r.LoadFromFile(xml.fileName());
    r.PrepareReport();
    const QImage page = renderPage(r.preparedPages().front(), 72);
    // Kept square and centred in its 40 x 20 mm box: dark in the middle, white at the sides.
    auto at = [&](double xMm, double yMm) { return qGray(page.pixel(int(xMm / 25.4 * 72), int(yMm / 25.4 * 72))); };
    // Margin 10 + left 10 + half the width 20 = 40 mm, which is pixel 113 at 72 dpi. The square
    // image fills only 20 of the 40 mm, from 10 to 30 mm inside the box, so the point 3 mm from
    // its left edge must be paper.
    EXPECT_LT(at(10 + 10 + 20, 10 + 5 + 10), 64);
    EXPECT_GT(at(10 + 10 + 3, 10 + 5 + 10), 192);
    EXPECT_LT(at(10 + 100, 10 + 28), 128);  // the line
    const QByteArray rtf = rtfDocument(r.preparedPages());
    EXPECT_TRUE(rtf.contains("\\pngblip"));
    // The line is the page's one drawn shape: from its start to its end, 190 mm long.
    EXPECT_EQ(rtf.count("{\\sn shapeType}{\\sv 0}"), 1);
    // Lengths here are in twips, 1440 to the inch: 190 / 25.4 * 1440 rounds to 10772. The second
    // point has height 0 because the line is level.
    EXPECT_TRUE(rtf.contains("{\\sn pVerticies}{\\sv 8;2;(0,0);(" + QByteArray::number(qRound(190 / 25.4 * 1440)) + ",0)}"));
}
