/*
 * Checks how an amount is spelled out in Spanish words, with the currency words taken from a
 * settings file or from a company row read through a dataset. The fixture rewrites the settings
 * file before each test, since the words last from one call to the next. A table covers the number
 * wording with the default words; the tests after it change the file, remove it, or put a fake
 * server behind the dataset. The last one checks the field helpers alone.
 */
#include <gtest/gtest.h>

#include "shared/MontoEscrito.h"

#include "platform/data/ClientDataSet.h"
#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A Windows style path; LocalPath turns it into the place on the host where the file is really
// written.
const QString kTextos = QStringLiteral("c:\\Zumbek\\Version\\textos.ini");

// Each call replaces the whole file. The QFile closes when it goes out of scope, so the text is on
// disk before the next conversion reads it. A failed ASSERT leaves only this helper, not the test
// that called it.
void writeTextos(const QByteArray& content)
{
    const QString path = LocalPath(kTextos);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// The result is ignored, so TearDown can run after a test that has already removed the file.
void removeTextos()
{
    QFile::remove(LocalPath(kTextos));
}

// Serves one GN_EMPRE row (or none) and records the statement it was asked for.
class FakeEmpresaServer : public IAppServer
{
public:
    QList<TPacketField> fields;
    QList<QList<Variant>> rows;
    QString lastCommand;
    bool fail = false;

    TDataPacket GetRecords(const QString&, const QString& commandText, const QList<TParamValue>&) override
    {
        // Recorded before the failure check, so the statement is known even when the request
        // throws.
        lastCommand = commandText;
        if (fail)
            throw EServerError(QStringLiteral("sin conexión"));
        TDataPacket p;
        p.fields = fields;
        // The rows do not depend on the statement: a test changes them between calls to stand for
        // another company.
        p.rows = rows;
        return p;
    }
    Variant Call(const QString&, QList<Variant>&) override { return Variant(); }
};

// The order matters, because row values are matched to these fields by position. Without FOR_CTVO
// a row must carry four values instead of five.
QList<TPacketField> empresaFields(bool withFormat = true)
{
    QList<TPacketField> f;
    for (const char* name : {"UNI_DADE", "UNI_DADS", "CEN_TAVO", "TER_MINA", "FOR_CTVO"}) {
        if (!withFormat && QLatin1String(name) == QLatin1String("FOR_CTVO"))
            continue;
        f.append({QString::fromLatin1(name), TFieldType::ftString, 20, false});
    }
    return f;
}

// Words from an earlier call stay in use when no file exists, so writing a file in SetUp is what
// keeps one test from leaking into the next.
class MontoTest : public ::testing::Test
{
protected:
    // A settings file without words: every word takes its default.
    void SetUp() override { writeTextos("[MONTO0]\r\n"); }
    void TearDown() override { removeTextos(); }
};

struct WordsCase
{
    double value;
    const char16_t* words;
};

class MontoWords : public MontoTest, public ::testing::WithParamInterface<WordsCase>
{
};

// Texts are compared exactly, double blanks included. Zero has a short form of its own, with one
// blank before the closing word and no asterisks. The plural is used for one as well: 1 gives "UN
// PESOS".
TEST_P(MontoWords, DefaultCurrencyWords)
{
    const WordsCase c = GetParam();
    EXPECT_EQ(MontoEnLetras(c.value), QString::fromUtf16(c.words)) << c.value;
}

INSTANTIATE_TEST_SUITE_P(MontoTable, MontoWords, ::testing::Values(
    WordsCase{0, u"CERO PESOS MCTE"},
    WordsCase{1, u"UN PESOS  MCTE *****"},
    WordsCase{7, u"SIETE PESOS  MCTE *****"},
    WordsCase{10, u"DIEZ PESOS  MCTE *****"},
    WordsCase{11, u"ONCE PESOS  MCTE *****"},
    WordsCase{15, u"QUINCE PESOS  MCTE *****"},
    WordsCase{16, u"DIECISEIS PESOS  MCTE *****"},
    WordsCase{19, u"DIECINUEVE PESOS  MCTE *****"},
    WordsCase{20, u"VEINTE PESOS  MCTE *****"},
    WordsCase{21, u"VEINTIUN PESOS  MCTE *****"},
    WordsCase{23, u"VEINTITRES PESOS  MCTE *****"},
    WordsCase{30, u"TREINTA PESOS  MCTE *****"},
    WordsCase{31, u"TREINTA Y UN PESOS  MCTE *****"},
    WordsCase{99, u"NOVENTA Y NUEVE PESOS  MCTE *****"},
    WordsCase{100, u"CIEN PESOS  MCTE *****"},
    WordsCase{101, u"CIENTO  UN PESOS  MCTE *****"},
    WordsCase{110, u"CIENTO  DIEZ PESOS  MCTE *****"},
    WordsCase{115, u"CIENTO  QUINCE PESOS  MCTE *****"},
    WordsCase{500, u"QUINIENTOS PESOS  MCTE *****"},
    WordsCase{999, u"NOVECIENTOS NOVENTA Y NUEVE PESOS  MCTE *****"},
    WordsCase{1000, u"UN MIL PESOS  MCTE *****"},
    WordsCase{2500, u"DOS MIL QUINIENTOS PESOS  MCTE *****"},
    WordsCase{21000, u"VEINTIUN MIL PESOS  MCTE *****"},
    WordsCase{100000, u"CIEN MIL PESOS  MCTE *****"},
    WordsCase{999999, u"NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE PESOS  MCTE *****"},
    WordsCase{1000000, u"UN MILLON DE PESOS  MCTE *****"},
    WordsCase{1500000, u"UN MILLON QUINIENTOS MIL PESOS  MCTE *****"},
    WordsCase{5000000, u"CINCO MILLONES DE PESOS  MCTE *****"},
    WordsCase{5000100, u"CINCO MILLONES CIEN PESOS  MCTE *****"},
    WordsCase{5001000, u"CINCO MILLONES UN MIL PESOS  MCTE *****"},
    WordsCase{21000000, u"VEINTIUN MILLONES DE PESOS  MCTE *****"},
    WordsCase{1234567890, u"UN MIL DOSCIENTOS TREINTA Y CUATRO MILLONES QUINIENTOS SESENTA Y SIETE MIL "
                          u"OCHOCIENTOS NOVENTA PESOS  MCTE *****"},
    WordsCase{5000000000.0, u"CINCO MIL MILLONES DE PESOS  MCTE *****"},
    WordsCase{1000000000000.0, u"UN BILLON DE PESOS  MCTE *****"},
    WordsCase{2000003000000.0, u"DOS BILLONES TRES MILLONES DE PESOS  MCTE *****"},
    WordsCase{12.50, u"DOCE PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
    WordsCase{0.25, u"PESOS CON VEINTICINCO CENTAVOS  MCTE *****"},
    WordsCase{0.01, u"PESOS CON UN CENTAVOS  MCTE *****"},
    WordsCase{10.125, u"DIEZ PESOS CON DOCE CENTAVOS  MCTE *****"},
    WordsCase{10.375, u"DIEZ PESOS CON TREINTA Y OCHO CENTAVOS  MCTE *****"},
    WordsCase{0.999, u"PESOS CON CIEN CENTAVOS  MCTE *****"},
    WordsCase{-3, u"MENOS TRES PESOS  MCTE *****"},
    WordsCase{-1250.75, u"MENOS UN MIL DOSCIENTOS CINCUENTA PESOS CON SETENTA Y CINCO CENTAVOS  MCTE *****"}));

}  // namespace

TEST_F(MontoTest, RefusesSixteenDigitWholeParts)
{
    // 1e15 is the smallest amount with sixteen digits. The value one below it has fifteen and a
    // double still holds it exactly, so it marks the limit from the other side.
    EXPECT_THROW(MontoEnLetras(1e15), EConvertError);
    EXPECT_NO_THROW(MontoEnLetras(999999999999999.0));
}

TEST_F(MontoTest, SettingsFileWordsAndCentsFormat)
{
    // In the cents format "U" gives way to the digits, without a leading zero: 12.05 becomes
    // "5/100".
    writeTextos("[MONTO]\r\nunidades=DOLARES\r\n[MONTO0]\r\nunidad=DOLAR\r\nunidades=DOLARES\r\n"
                "Centavos=CTVS\r\nterminal=USD\r\nformato_centavo=U/100\r\n");
    EXPECT_EQ(MontoEnLetras(12.05), u"DOCE DOLARES CON 5/100 CTVS  USD *****"_qs);
    EXPECT_EQ(MontoEnLetras(0), u"CERO DOLARES USD"_qs);
    EXPECT_EQ(PalabrasMonto().Unidad, u"DOLAR"_qs);

    // When the file exists, a missing key goes back to its default, so "DOLARES" from the previous
    // file is gone. A format without "U" puts the bare digits right before the cents word.
    writeTextos("[MONTO0]\r\nformato_centavo=CENT\r\n");
    EXPECT_EQ(MontoEnLetras(3.4), u"TRES PESOS CON 40CENTAVOS  MCTE *****"_qs);
}

TEST_F(MontoTest, WithoutSettingsFileThePreviousWordsStay)
{
    // The calls below build on each other: this one loads the words that must remain once the file
    // is removed.
    writeTextos("[MONTO0]\r\nunidades=DOLARES\r\nformato_centavo=U/100\r\n");
    EXPECT_EQ(MontoEnLetras(1.5), u"UN DOLARES CON 50/100 CENTAVOS  MCTE *****"_qs);
    removeTextos();
    EXPECT_EQ(MontoEnLetras(2), u"DOS DOLARES  MCTE *****"_qs);
    // The stored format lost its "U" in the previous call: cents in digits glued to the word.
    EXPECT_EQ(MontoEnLetras(2.5), u"DOS DOLARES CON 50CENTAVOS  MCTE *****"_qs);
}

TEST_F(MontoTest, CompanyWordsThroughTheLentDataset)
{
    FakeEmpresaServer server;
    server.fields = empresaFields();
    // Values follow the field order of empresaFields. With "$U" as the format the cents come out
    // in words.
    server.rows = {{Variant(u"EURO"_qs), Variant(u"EUROS"_qs), Variant(u"CENTIMOS"_qs), Variant(u"EXACTOS"_qs),
                    Variant(u"$U"_qs)}};
    TClientDataSet ds;
    // The dataset is given a plain pointer, so the server is declared first and outlives it.
    ds.SetRemoteServer(&server);
    ds.SetProviderName(u"DtsPTemporal"_qs);
    EXPECT_EQ(MontoEnLetrasEmpresa(7, &ds, 2.5), u"DOS EUROS CON CINCUENTA CENTIMOS  EXACTOS *****"_qs);
    EXPECT_EQ(ds.CommandText(),
              u"SELECT UNI_DADE, UNI_DADS, CEN_TAVO, TER_MINA, FOR_CTVO  FROM GN_EMPRE WHERE COD_EMPR = 7"_qs);
    // The lent dataset stays open after the call, and the second call below reuses it in that
    // state.
    EXPECT_TRUE(ds.Active());

    // No row: the columns read as null and the defaults apply, even with a settings file.
    writeTextos("[MONTO0]\r\nunidades=DOLARES\r\n");
    server.rows.clear();
    EXPECT_EQ(MontoEnLetrasEmpresa(8, &ds, 2), u"DOS PESOS  MCTE *****"_qs);
}

TEST_F(MontoTest, CompanyReadFailureFallsBackToSettingsFile)
{
    writeTextos("[MONTO0]\r\nunidades=DOLARES\r\nterminal=USD\r\n");
    FakeEmpresaServer server;
    // One missing column discards the whole row: "EUROS" was there to read, yet the file's
    // "DOLARES" is used. An empty result, by contrast, counts as a successful read and gives the
    // defaults.
    server.fields = empresaFields(false);  // no FOR_CTVO column
    server.rows = {{Variant(u"EURO"_qs), Variant(u"EUROS"_qs), Variant(u"CENTIMOS"_qs), Variant(u"EXACTOS"_qs)}};
    TClientDataSet ds;
    ds.SetRemoteServer(&server);
    ds.SetProviderName(u"DtsPTemporal"_qs);
    EXPECT_EQ(MontoEnLetrasEmpresa(7, &ds, 1), u"UN DOLARES  USD *****"_qs);

    // A server error and a null dataset take the same way back to the file, and neither reaches
    // the caller as an exception.
    server.fail = true;
    EXPECT_EQ(MontoEnLetrasEmpresa(7, &ds, 1), u"UN DOLARES  USD *****"_qs);
    EXPECT_EQ(MontoEnLetrasEmpresa(7, nullptr, 1), u"UN DOLARES  USD *****"_qs);
}

TEST_F(MontoTest, FieldReadHelpers)
{
    // The default replaces a null value only. A missing dataset or field is an error and throws.
    EXPECT_THROW(ValorCampoDef(nullptr, u"X"_qs, u"d"_qs), Exception);
    try {
        ValorCampoDef(nullptr, u"X"_qs, u"d"_qs);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"DataSet No Asignado"_qs);
    }
    FakeEmpresaServer server;
    server.fields = empresaFields();
    server.rows = {{Variant::Null(), Variant(u"X"_qs), Variant(), Variant(), Variant()}};
    TClientDataSet ds;
    ds.SetRemoteServer(&server);
    ds.SetProviderName(u"DtsPTemporal"_qs);
    // Any text will do here, since the fake server answers with the same rows.
    ds.SetCommandText(u"SELECT 1"_qs);
    ds.Open();
    EXPECT_EQ(ValorCampoDef(&ds, u"UNI_DADE"_qs, u"PESO"_qs), u"PESO"_qs);
    EXPECT_EQ(ValorCampoDef(&ds, u"uni_dads"_qs, u"PESOS"_qs), u"X"_qs);
    try {
        ValorCampoDef(&ds, u"NADA"_qs, u"d"_qs);
        // Reached only if the unknown field did not throw; without it the test would pass with no
        // check made.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Campo No Asignado"_qs);
    }
    EXPECT_FALSE(AsignarSQLPorPropiedad(&ds, u"SQL"_qs, u"SELECT 2"_qs));
    EXPECT_EQ(DecenaEspecial(u"14"_qs), u"CATORCE"_qs);
    // Neither 20 nor 10 is one of the special tens, so the second argument comes back unchanged.
    EXPECT_EQ(DecenaEspecial(u"20"_qs, u"igual"_qs), u"igual"_qs);
    EXPECT_EQ(DecenaEspecial(u"10"_qs, u"igual"_qs), u"igual"_qs);
}
