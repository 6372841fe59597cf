// The organisation's texts, emblem and layouts held by the application server, read by the
// report data module whenever a report is prepared.

#include "module/DTalvornRp.h"
#include "platform/report/Report.h"
#include "platform/values/CodePage.h"

#include "FormTestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace report;

namespace {

class RpAjustes : public formtest::ModuloCargado
{
protected:
    // Encodes a plain red image in memory. Only its size matters: the tests recognise an uploaded
    // emblem by its width and height.
    static QByteArray Png(int ancho, int alto)
    {
        QImage imagen(ancho, alto, QImage::Format_RGB32);
        imagen.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        imagen.save(&buffer, "PNG");
        return bytes;
    }
    // Returns an empty size when Picture1 is missing or is not a picture, so the caller's check
    // for a non-empty size covers both. The kind is tested before the static_cast, which would not
    // notice a wrong type.
    static QSize Emblema(Report& r)
    {
        auto* o = dynamic_cast<ReportObject*>(r.FindObject(u"Picture1"_qs));
        if (!o || o->kind() != ReportObject::Kind::Picture)
            return {};
        return static_cast<Picture*>(o)->image().size();
    }
};

TEST_F(RpAjustes, TextsAndEmblemComeFromTheServersSettingsFile)
{
    TDtmTalvornRp& rp = *DtmTalvornRp;
    Report& hoja = rp.frxHojaTrabajoPlanta;
    rp.CargarPlantilla(hoja);  // without settings on the server: the layout's own texts
    EXPECT_EQ(hoja.variable(u"Membrete1"_qs).toString(), u"ENTIDAD EMPLEADORA"_qs);
    // Kept for the report further down whose section names no emblem and which must still show
    // this size.
    const QSize propio = Emblema(hoja);
    ASSERT_FALSE(propio.isEmpty());

    SubirServidor(u"escudo.png"_qs, Png(40, 20));
    // Each section carries the name of a report and its keys are that report's texts, plus Emblema
    // for the picture file. The text is uploaded in the ANSI code page, so the accents expected
    // below also show that it is decoded on reading.
    SubirServidor(QString::fromUtf16(TDtmTalvornRp::kArchivoAjustes),
                  ToAnsi(u"[frxHojaTrabajoPlanta]\r\n"
                             u"Membrete1=GOBERNACIÓN DEL VALLE\r\n"
                             u"Emblema=escudo.png\r\n"
                             u"[frxRptRetrPlant]\r\n"
                             u"FirmaNombre=MARÍA PÉREZ\r\n"
                             u"[frxRptRetrrural]\r\n"
                             u"gStTexto3=REPÚBLICA DE COLOMBIA\r\n"
                             u"gStTexto27=Jefe de Oficina\r\n"_qs));
    // The layout is loaded again after the upload, because the settings are applied by this call.
    rp.CargarPlantilla(hoja);
    EXPECT_EQ(hoja.variable(u"Membrete1"_qs).toString(), u"GOBERNACIÓN DEL VALLE"_qs);
    EXPECT_EQ(hoja.variable(u"Membrete2"_qs).toString(), u"DIRECCIÓN DE TALENTO HUMANO"_qs);  // not set: kept
    EXPECT_EQ(Emblema(hoja), QSize(40, 20));

    rp.CargarPlantilla(rp.frxRptRetrPlant);
    EXPECT_EQ(rp.frxRptRetrPlant.variable(u"FirmaNombre"_qs).toString(), u"MARÍA PÉREZ"_qs);
    EXPECT_EQ(Emblema(rp.frxRptRetrPlant), propio);  // its section names no emblem

    rp.CargarPlantilla(rp.frxRptRetrrural);
    // The names count from one and the array from zero: gStTexto3 is element 2 and gStTexto27 is
    // element 26.
    EXPECT_EQ(gStTextosRural[2], u"REPÚBLICA DE COLOMBIA"_qs);
    EXPECT_EQ(gStTextosRural[26], u"Jefe de Oficina"_qs);
    EXPECT_TRUE(gStTextosRural[0].isEmpty());  // the texts the file does not name stay as they are
    Variant valor;
    // The same text must also come out by name, the way the report asks for its values.
    ASSERT_TRUE(rp.frxRptRetrruralGetValue(u"gStTexto3"_qs, valor));
    EXPECT_EQ(valor.toString(), u"REPÚBLICA DE COLOMBIA"_qs);

    // A key that is no text of the layout, or an emblem the server lacks, is an error.
    SubirServidor(QString::fromUtf16(TDtmTalvornRp::kArchivoAjustes),
                  ToAnsi(u"[frxHojaTrabajoPlanta]\r\nMembrete9=X\r\n"_qs));
    // The message has to name the offending key, so that whoever edits the settings can find it.
    EXPECT_TRUE(Falla([&] { rp.CargarPlantilla(hoja); }).contains(u"'Membrete9'"_qs));
    // Replaces the previous settings, so the unknown key is gone and the missing picture is the
    // only error left.
    SubirServidor(QString::fromUtf16(TDtmTalvornRp::kArchivoAjustes),
                  ToAnsi(u"[frxHojaTrabajoPlanta]\r\nEmblema=no-hay.png\r\n"_qs));
    EXPECT_TRUE(Falla([&] { rp.CargarPlantilla(hoja); }).contains(u"no-hay.png"_qs));
    SubirServidor(QString::fromUtf16(TDtmTalvornRp::kArchivoAjustes), QByteArray());  // the next test's server
}

TEST_F(RpAjustes, ALayoutOnTheServerReplacesTheCompiledInOne)
{
    TDtmTalvornRp& rp = *DtmTalvornRp;
    // The root is called "otra" on purpose: the report must take the server's content and still
    // keep its own name, as checked below.
    SubirServidor(u"frxRptRetrrural.xml"_qs,
                  "<Report name=\"otra\"><Page name=\"Page1\" paper=\"Legal\">"
                  "<MasterData name=\"MasterData1\" rowCount=\"1\" height=\"10\">"
                  "<Memo name=\"mmServidor\" width=\"100\" height=\"6\" text=\"plantilla del servidor\"/>"
                  "</MasterData></Page></Report>");
    rp.CargarPlantilla(rp.frxRptRetrrural);
    EXPECT_NE(rp.frxRptRetrrural.FindMemo(u"mmServidor"_qs), nullptr);
    EXPECT_EQ(rp.frxRptRetrrural.name(), u"frxRptRetrrural"_qs);
    // A band with rowCount 1 needs no dataset and prints once, so this small layout gives exactly
    // one page.
    ASSERT_TRUE(rp.frxRptRetrrural.PrepareReport());
    EXPECT_EQ(rp.frxRptRetrrural.PreparedPageCount(), 1);
    rp.CargarPlantilla(rp.frxHojaTrabajoPlanta);  // the others keep theirs
    EXPECT_NE(rp.frxHojaTrabajoPlanta.FindMemo(u"mmCargo"_qs), nullptr);

    // Its pictures by bare name: from the server, else the compiled-in emblem.
    SubirServidor(u"sello.png"_qs, Png(30, 10));
    // Uploaded under the same name, so it takes the place of the layout above; it has to be loaded
    // again before its pictures can be examined.
    SubirServidor(u"frxRptRetrrural.xml"_qs,
                  "<Report name=\"otra\"><Page name=\"Page1\" paper=\"Legal\">"
                  "<MasterData name=\"MasterData1\" rowCount=\"1\" height=\"30\">"
                  "<Picture name=\"Picture1\" width=\"30\" height=\"10\" source=\"sello.png\"/>"
                  "<Picture name=\"Picture2\" top=\"12\" width=\"30\" height=\"10\" source=\"emblema.png\"/>"
                  "</MasterData></Page></Report>");
    rp.CargarPlantilla(rp.frxRptRetrrural);
    // 30 by 10 is the size of the sello.png just uploaded.
    EXPECT_EQ(Emblema(rp.frxRptRetrrural), QSize(30, 10));
    // Prepared anew, since the pages from the first layout hold no pictures.
    ASSERT_TRUE(rp.frxRptRetrrural.PrepareReport());
    int imagenes = 0;
    // Each comparison adds 0 or 1. A total of 2 means that emblema.png was found as well, although
    // this test uploads no such file.
    for (const RenderedItem& i : rp.frxRptRetrrural.preparedPages().front().items)
        imagenes += i.kind == RenderedItem::Kind::Image;
    EXPECT_EQ(imagenes, 2);
}

}  // namespace
