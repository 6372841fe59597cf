/*
 * Checks the conversion between QString and Windows-1252 bytes in both directions, with short
 * literals, a table of byte and character pairs, and all 256 byte values. The plain conversion
 * puts a question mark where the code page has no byte, while the checked one throws, so the two
 * are tested against opposite outcomes.
 */
#include "TestSupport.h"

#include "platform/values/CodePage.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

TEST(CpWindows1252, RoundTripOfSpanishAndEuro)
{
    const QString text = QStringLiteral("ñÁ€");
    const QByteArray bytes = ToAnsi(text);
    // The euro shows that this is not Latin-1: U+20AC becomes the single byte 0x80, while ñ and Á
    // keep their code points F1 and C1.
    EXPECT_EQ(bytes, QByteArray("\xF1\xC1\x80"));
    EXPECT_EQ(FromAnsi(bytes), text);
    EXPECT_EQ(ToAnsiChecked(text), bytes);
}

TEST(CpWindows1252, HighRangeMapsToTypographicCharacters)
{
    struct Case { uchar byte; char16_t unicode; };
    const Case cases[] = {
        {0x80, 0x20AC}, {0x82, 0x201A}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x91, 0x2018},
        {0x93, 0x201C}, {0x96, 0x2013}, {0x97, 0x2014}, {0x99, 0x2122}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xBF, 0x00BF}, {0xFF, 0x00FF}, {0x7F, 0x007F},
    };
    for (const Case& c : cases) {
        const QByteArray b(1, char(c.byte));
        EXPECT_EQ(FromAnsi(b), QString(QChar(c.unicode))) << int(c.byte);
        EXPECT_EQ(ToAnsi(QString(QChar(c.unicode))), b) << int(c.byte);
    }
}

TEST(CpWindows1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined; they must still decode to
    // characters that encode back to the same byte.
    EXPECT_EQ(ToAnsiChecked(FromAnsi(all)), all);
}

TEST(CpWindows1252, MissingCharactersBecomeQuestionMarks)
{
    // Latin-1 control range U+0080..U+009F has no byte except the five undefined codes.
    EXPECT_EQ(ToAnsi(QStringLiteral("a\u0100b")), QByteArray("a?b"));
    EXPECT_EQ(ToAnsi(QString(QChar(0x0080))), QByteArray("?"));
    // A character outside the BMP is one question mark, not two.
    EXPECT_EQ(ToAnsi(QStringLiteral("x\U0001F600y")), QByteArray("x?y"));
    EXPECT_FALSE(IsAnsiText(QStringLiteral("Ω")));
    EXPECT_TRUE(IsAnsiText(QStringLiteral("Año €")));
}

TEST(CpWindows1252, CheckedConversionRefusesMissingCharacters)
{
    try {
        ToAnsiChecked(QStringLiteral("ok Ω"));
        FAIL() << "expected EConvertError";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("U+03A9"))) << e.Message().toStdString();
    }
}
