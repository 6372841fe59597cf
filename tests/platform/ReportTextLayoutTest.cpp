/*
 * Checks how text is broken into lines, by laying it out at a given width and comparing the lines
 * joined with '|'. Wide layouts show what happens without wrapping, narrow ones where the breaks
 * fall. The texts must not hold a '|' themselves, or a break could not be told from a character.
 */
#include "platform/report/TextLayout.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

QString laidOut(const QString& texto, double ancho, HAlign alineacion, bool ajuste)
{
    const FontFace font;
    const text::Layout l = text::layout(text::styledParagraphs(texto, true, font), font, ancho, alineacion, ajuste);
    QStringList lineas;
    for (const TextLine& line : l.lines)
        lineas << line.plainText();
    return lineas.join(u'|');
}

}  // namespace

// Blanks inside a line print as typed; only the break of a wrapped line swallows them.
TEST(ReportTextLayout, BlanksBetweenWordsAreKept)
{
    EXPECT_EQ(laidOut(QStringLiteral("HABERES :  ULTIMA     DIAS:  30"), 5000, HAlign::Left, true),
              QStringLiteral("HABERES :  ULTIMA     DIAS:  30"));
    EXPECT_EQ(laidOut(QStringLiteral("A  B   C"), 5000, HAlign::Center, false), QStringLiteral("A  B   C"));
    const QString wrapped = laidOut(QStringLiteral("uno   dos   tres"), 200, HAlign::Left, true);
    EXPECT_FALSE(wrapped.contains(QStringLiteral("| "))) << wrapped.toStdString();
    // With separators and blanks gone, the letters show that wrapping neither lost nor repeated
    // any.
    EXPECT_EQ(QString(wrapped).remove(u'|').remove(u' '), QStringLiteral("unodostres"));
}

TEST(ReportTextLayout, AFinalLineBreakAddsNoLine)
{
    EXPECT_EQ(laidOut(QStringLiteral("Nota uno\r\n"), 5000, HAlign::Left, true), QStringLiteral("Nota uno"));
    EXPECT_EQ(laidOut(QStringLiteral("uno\r\ndos\r\n"), 5000, HAlign::Left, true), QStringLiteral("uno|dos"));
    // The first break ends "uno" and the second ends an empty line, so one empty line remains.
    EXPECT_EQ(laidOut(QStringLiteral("uno\r\n\r\n"), 5000, HAlign::Left, true), QStringLiteral("uno|"));
}

// A word whose style changes inside it breaks as one word: no line starts with its tail.
TEST(ReportTextLayout, AWordWithAStyleChangeWrapsWhole)
{
    const QString full = laidOut(QStringLiteral("el cargo de <b>PROFESIONAL UNIVERSITARIO</b>, grado 219001"), 100000, HAlign::Justify, true);
    // Tries 360 widths, from 1200 to 2995. The comma lies outside the bold run, so "|," would mean
    // a break at the style change.
    for (double width = 1200; width < 3000; width += 5) {  // dots: every place the break can fall
        const QString wrapped = laidOut(QStringLiteral("el cargo de <b>PROFESIONAL UNIVERSITARIO</b>, grado 219001"), width,
                                        HAlign::Justify, true);
        EXPECT_TRUE(wrapped.contains(QStringLiteral("UNIVERSITARIO,"))) << width << " " << wrapped.toStdString();
        EXPECT_FALSE(wrapped.contains(QStringLiteral("|,"))) << width << " " << wrapped.toStdString();
        EXPECT_EQ(QString(wrapped).remove(u'|').remove(u' '), QString(full).remove(u' '));
    }
}
