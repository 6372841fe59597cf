/*
 * Builds the document templates as data and writes them out as packages, together with a sample
 * data file. A file name selects one builder function, which joins paragraphs and tables into a
 * body and wraps it with the shared letterhead and footer; the result is split into package parts,
 * packed into bytes and saved. No state is kept between calls. What ties the pieces together is
 * the numbering of the merge fields: a number such as {C13} is a column position in the data file,
 * so inserting a column shifts every later field of that document.
 */
#include "suite/server/demo/DemoDocuments.h"

#include "platform/values/Exception.h"
#include "platform/word/MergeDataFile.h"
#include "platform/word/OoxmlPackage.h"
#include "suite/server/demo/DocumentBuilder.h"

#include <QDir>
#include <QSaveFile>

// Each document states its body in the builder's markup ({C01} a merge field, '*' bold);
// styles, letterhead, signatures and the package parts are shared.

namespace {

using namespace demodoc;

// The accented text of the literals is decoded as UTF-8, so they must reach the program in that
// encoding.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Pads the number to two digits to match the header names of the data file: 7 gives {C07} and 91
// gives {C91}.
QString Field(int column) { return QStringLiteral("{C%1}").arg(column, 2, 10, QLatin1Char('0')); }

// The settled-concept table: slots of four columns (name, income, deduction, balance)
// from firstColumn on, then the totals row and the net row.
QString ConceptTable(int textWidth, int firstColumn, int slotCount, int totalsColumn)
{
    // Amounts as wide as the largest need, so that concept names keep to one line.
    const int amount = textWidth * 17 / 100;
    // The name column takes what the three amount columns leave, so the widths add up to textWidth
    // whatever the integer division drops. A width of 10000 gives 4900 and three times 1700.
    const QList<int> widths{textWidth - 3 * amount, amount, amount, amount};
    QList<Row> rows{{Head(S("CONCEPTO")), Head(S("DEVENGADO")), Head(S("DEDUCIDO")), Head(S("SALDO"))}};
    for (int k = 0; k < slotCount; ++k) {
        // Slot k starts four columns after the previous one. With firstColumn 11 and 20 slots, the
        // last slot (k = 19) covers C87 to C90, so the totals have to start at C91. The caller
        // passes totalsColumn separately and must keep it equal to firstColumn + 4 * slotCount.
        const int c = firstColumn + 4 * k;
        rows << Row{Text(Field(c)), Amount(Field(c + 1)), Amount(Field(c + 2)), Amount(Field(c + 3))};
    }
    // Income and deduction totals sit in totalsColumn and the one after it; balances are not
    // totalled, so the fourth cell stays empty.
    rows << Row{Label(S("TOTALES")), Amount(S("*") + Field(totalsColumn) + S("*")),
                Amount(S("*") + Field(totalsColumn + 1) + S("*")), Text(QString())};
    // The net is the third totals column. It is read from the data file, not computed in the
    // document. The label spans three columns so that the row still fills the four of the table.
    rows << Row{Label(S("NETO A PAGAR (DEVENGADO MENOS DEDUCIDO)"), 3),
                Amount(S("*") + Field(totalsColumn + 2) + S("*"))};
    return Table(widths, rows, 1);
}

// One signature, centred, with the line above the name; kept on the page of the drafting note
// that follows it.
QString Signature(const QString& name, const QString& role)
{
    // The blank paragraphs leave room to sign by hand. They use the joined style too, because a
    // plain one between them and the name would break the run that holds the block together.
    return Para(QStringLiteral("EspacioJunto")) + Para(QStringLiteral("EspacioJunto"))
           + Para(QStringLiteral("FirmaNombre"), name) + Para(QStringLiteral("FirmaCargoJunto"), role);
}

// Two signatures side by side.
QString Signatures(int textWidth, const QString& name1, const QString& role1, const QString& name2,
                   const QString& role2)
{
    // Both blocks come from the same lambda and so have the same number of paragraphs, which keeps
    // the two names level. They use FirmaNombreCorta and FirmaCargo instead of the styles of
    // Signature, as each block has only part of the text width.
    auto block = [](const QString& name, const QString& role) {
        return Para(QStringLiteral("Espacio")) + Para(QStringLiteral("Espacio"))
               + Para(QStringLiteral("FirmaNombreCorta"), name) + Para(QStringLiteral("FirmaCargo"), role);
    };
    return SideBySide(textWidth, {block(name1, role1), block(name2, role2)});
}

// Comes straight after a single signature, whose last style is the joined one; the worksheet with
// its two signatures does not use it.
QString Drafting()
{
    return Para(QStringLiteral("Nota"), S("Proyectó: Profesional de Nómina · Revisó: Jefe de la Oficina Jurídica"));
}

// Only the rural retroactive resolution takes this text from here. The two settlement resolutions
// get their later articles from the data fields C61 to C66.
QString AppealText()
{
    return S("Contra la presente resolución procede el recurso de reposición, que podrá interponerse por "
             "escrito en la diligencia de notificación o dentro de los diez (10) días siguientes a ella.");
}

QString Letterhead()
{
    return Para(QStringLiteral("Membrete1"), S("REPÚBLICA DE COLOMBIA"))
           + Para(QStringLiteral("Membrete2"), S("ENTIDAD EMPLEADORA"))
           + Para(QStringLiteral("Membrete3"), S("DIRECCIÓN DE TALENTO HUMANO"))
           + Para(QStringLiteral("Membrete4"), S("NIT 000.000.000-0"));
}

QString Footer()
{
    return Para(QStringLiteral("Pie"), S("Sede administrativa: Calle 1 No. 1-01, Centro Administrativo · "
                                         "Teléfono (601) 000 0000 · Línea gratuita 01 8000 000 000"))
           + Para(QStringLiteral("Pie2"), S("Atención al ciudadano de lunes a viernes, de 8:00 a. m. a 5:00 p. m."));
}

// Every document passes through here, so they all share one letterhead and one footer. The linked
// flag is true for the documents that read the data file through their own mail-merge link and
// false for the two settlement resolutions, which are merged by automation.
Document Make(const QString& title, const Page& page, bool linked, const QString& body)
{
    // The values are matched by position, so their order has to follow that of Document.
    return {title, page, linked, Letterhead(), body, Footer(), QString()};
}

// A resolution on legal paper; its later pages carry the continuation header.
Document MakeResolution(const QString& title, const QString& purpose, bool linked, const QString& body)
{
    Document doc = Make(title, kLegal, linked, body);
    // The purpose is written as a title, starting with a capital, but here it falls in
    // mid-sentence: "Por la cual se reconoce" becomes "por la cual se reconoce". The header holds
    // the merge field {C01}, so it has to be merged along with the body.
    doc.continuation = Para(QStringLiteral("Continuacion1"), S("RESOLUCIÓN No. ____________ DE ____________"))
                       + Para(QStringLiteral("Continuacion2"), S("Continuación de la resolución ")
                                                                   + purpose.left(1).toLower() + purpose.mid(1)
                                                                   + S(", a favor de {C01}"));
    return doc;
}

// ---- the documents -------------------------------------------------------------------

// Kind 0: one block per data-file row (two per contract: the years before and the year of
// the elaboration date).
Document RuralWorksheet()
{
    const int tw = kA4.textWidth();
    const int l = 2100;
    // Label columns have a fixed width and the two value columns share the rest equally. With a
    // text width of 9000, each value column gets (9000 - 4200) / 2 = 2400.
    const int v = (tw - 2 * l) / 2;
    QString b;
    b += Para(QStringLiteral("Titulo"), S("HOJA DE TRABAJO"));
    b += Para(QStringLiteral("Subtitulo"), S("Liquidación de cesantías del personal rural"));
    b += Para(QStringLiteral("Apartado"), S("1. IDENTIFICACIÓN"));
    // The table has four columns, so the cells of each row must cover four: either four single
    // cells or a label and a value spanning three.
    b += Table({l, v, l, v},
               {{Label(S("Hoja No.")), Text(S("*{C01}*")), Label(S("Fecha de elaboración")), Text(S("{C02}"))},
                {Label(S("Nombre")), Text(S("*{C03}*"), 3)},
                {Label(S("Identificación")), Text(S("{C04}")), Label(S("Cargo")), Text(S("{C07}"))},
                {Label(S("Dirección y teléfono")), Text(S("{C05}"), 3)},
                {Label(S("Dependencia")), Text(S("{C06}"), 3)},
                {Label(S("Liquidación parcial")), Centre(S("*{C08}*")), Label(S("Liquidación definitiva")),
                 Centre(S("*{C09}*"))}});
    b += Para(QStringLiteral("Apartado"), S("2. PERÍODO Y BASE DE LIQUIDACIÓN"));
    const int third = tw / 3;
    // The last column takes the remainder of the division by three; a width of 1000 gives 333, 333
    // and 334. The period value spans two columns to fill the first row. The base in C13 arrives
    // already added up, as the template does no arithmetic.
    b += Table({third, third, tw - 2 * third},
               {{Label(S("Período liquidado")), Text(S("*{C10}*"), 2)},
                {Head(S("ASIGNACIÓN BÁSICA MENSUAL")), Head(S("DOCEAVA PARTE")), Head(S("BASE DE LIQUIDACIÓN"))},
                {Amount(S("{C11}")), Amount(S("{C12}")), Amount(S("*{C13}*"))}},
               0);
    b += Para(QStringLiteral("Apartado"), S("3. TIEMPO DE SERVICIO"));
    b += Table({third, third, tw - 2 * third},
               {{Head(S("AÑOS")), Head(S("MESES")), Head(S("DÍAS"))},
                {Centre(S("{C14}")), Centre(S("{C15}")), Centre(S("{C16}"))}},
               1);
    b += Para(QStringLiteral("Apartado"), S("4. OBSERVACIONES"));
    // The observations are a single field in a paragraph of its own, so their length does not
    // disturb the tables above.
    b += Para(QStringLiteral("Cuerpo"), S("{C17}"));
    b += Para(QStringLiteral("Cuerpo"),
              S("La base de liquidación corresponde a la asignación básica mensual más su doceava parte. El tiempo "
                "de servicio se cuenta desde la fecha de ingreso hasta la fecha de retiro o de elaboración."));
    b += Signatures(tw, S("Elaboró"), S("Profesional de Nómina"), S("Revisó"), S("Director de Talento Humano"));
    return Make(S("Hoja de trabajo - Liquidación de cesantías del personal rural"), kA4, true, b);
}

// Kind 2: the pay items of a date range in twenty slots.
Document PayStatement()
{
    // The columns run without gaps: C01 to C10 for the person and the date range, C11 to C90 for
    // the twenty slots, C91 to C93 for the totals and net, and C94 to C96 for the date of issue.
    // Changing the number of slots moves everything after them.
    const int tw = kA4.textWidth();
    QString b;
    b += Para(QStringLiteral("Titulo"), S("CONSTANCIA DE HABERES"));
    b += Para(QStringLiteral("Autoridad"), S("EL SUSCRITO DIRECTOR DE TALENTO HUMANO"));
    b += Para(QStringLiteral("Seccion"), S("HACE CONSTAR:"));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que *{C01}*, identificado(a) con cédula de ciudadanía No. {C02}, presta sus servicios en la entidad "
                "desde el {C06}, en el cargo de *{C03}*, código {C04}, grado {C05}, con una asignación básica mensual "
                "de {C07} ({C08})."));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que en el período comprendido entre el {C09} y el {C10} se le liquidaron los siguientes valores:"));
    // The table has twenty rows whatever the data holds, because rows are laid out when the
    // template is built and not when it is merged.
    b += ConceptTable(tw, 11, 20, 91);
    b += Para(QStringLiteral("Espacio"));
    b += Para(QStringLiteral("CuerpoJunto"),
              S("La presente constancia se expide a solicitud del (de la) interesado(a), el día {C94} del mes {C95} "
                "del año {C96}."));
    b += Signature(S("NOMBRE DEL DIRECTOR DE TALENTO HUMANO"), S("Director de Talento Humano"));
    b += Drafting();
    return Make(S("Constancia de haberes"), kA4, true, b);
}

// Kind 3: the post's functions, one line per field.
Document Functions()
{
    QString b;
    b += Para(QStringLiteral("Titulo"), S("CERTIFICACIÓN DE FUNCIONES"));
    b += Para(QStringLiteral("Autoridad"), S("EL SUSCRITO DIRECTOR DE TALENTO HUMANO"));
    b += Para(QStringLiteral("Seccion"), S("CERTIFICA:"));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que *{C01}*, identificado(a) con cédula de ciudadanía No. {C02}, labora en la entidad desde el {C06} "
                "y desempeña el cargo de *{C03}*, código {C04}, grado {C05}, cuyas funciones, según el manual "
                "específico de funciones y competencias laborales, son las siguientes:"));
    // Gives 21 paragraphs, C07 to C27. The date of issue starts at C28, so a longer or shorter
    // list means renumbering the closing sentence too.
    for (int c = 7; c <= 27; ++c)
        b += Para(QStringLiteral("Funcion"), Field(c), 20);
    b += Para(QStringLiteral("Espacio"));
    b += Para(QStringLiteral("CuerpoJunto"),
              S("La presente certificación se expide a solicitud del (de la) interesado(a), el día {C28} del mes "
                "{C29} del año {C30}."));
    b += Signature(S("NOMBRE DEL DIRECTOR DE TALENTO HUMANO"), S("Director de Talento Humano"));
    b += Drafting();
    return Make(S("Certificación de funciones"), kA4, true, b);
}

// Opens all three resolutions and stops right after CONSIDERANDO, so the caller must continue with
// its recitals. The purpose is the same string that goes to MakeResolution, which keeps the title
// and the continuation header in agreement.
QString ResolutionHead(const QString& purpose)
{
    return Para(QStringLiteral("Titulo"), S("RESOLUCIÓN No. ____________ DE ____________"))
           + Para(QStringLiteral("Subtitulo"), purpose)
           + Para(QStringLiteral("Autoridad"), S("EL DIRECTOR DE TALENTO HUMANO"))
           + Para(QStringLiteral("Cuerpo"),
                  S("En uso de sus facultades legales y reglamentarias, en especial las conferidas por el manual de "
                    "funciones de la entidad y las normas que regulan las prestaciones sociales, y"))
           + Para(QStringLiteral("Seccion"), S("CONSIDERANDO:"));
}

// Ends all three resolutions. Number and date are underscores to be filled in on paper, unlike the
// certificates, whose date comes from merge fields.
QString ResolutionClose()
{
    return Para(QStringLiteral("Cierre"), S("NOTIFÍQUESE Y CÚMPLASE"))
           + Para(QStringLiteral("CuerpoJunto"),
                  S("Dada en la sede administrativa de la entidad, a los ______ días del mes de ________________ "
                    "de __________."))
           + Signature(S("NOMBRE DEL DIRECTOR DE TALENTO HUMANO"), S("Director de Talento Humano")) + Drafting();
}

// The settled concepts, the net, and the operative part whose later articles are data.
QString SettlementAndArticles(int textWidth, const QString& kindOfPayment)
{
    // Shared by the two settlement resolutions, so both data layouts must agree on C13 to C66, as
    // well as on C01 and C02 for the person. Fields beyond C66 are free for one document alone.
    QString b;
    b += Para(QStringLiteral("Cuerpo"),
              S("Que la Oficina de Nómina liquidó los siguientes conceptos a favor y a cargo del (de la) "
                "servidor(a):"));
    // Eleven slots from C13 end at C56, so the totals are C57 and C58 and the net is C59, the same
    // field that the figure below prints in brackets.
    b += ConceptTable(textWidth, 13, 11, 57);
    b += Para(QStringLiteral("Espacio"));
    // The figure and its brackets only when there is a net to pay.
    const QString figure = S("{C59 \\b \" (\" \\f \")\"}");
    b += Para(QStringLiteral("Cuerpo"), S("Que el valor neto a pagar asciende a la suma de *{C60}*") + figure + S("."));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que existe disponibilidad presupuestal para atender el pago que se ordena en el presente acto "
                "administrativo."));
    b += Para(QStringLiteral("Cuerpo"), S("Que en mérito de lo expuesto,"));
    b += Para(QStringLiteral("Seccion"), S("RESUELVE:"));
    b += Para(QStringLiteral("Cuerpo"),
              S("*ARTÍCULO PRIMERO:* Reconocer y ordenar el pago a favor de *{C01}*, identificado(a) con cédula de "
                "ciudadanía No. {C02}, de la suma de {C60}") + figure + S(", por concepto de ")
                  + kindOfPayment
                  + S(", conforme a lo expuesto en la parte considerativa de la presente resolución."));
    // Here the article heading is data as well as its text, so the numbering after ARTÍCULO
    // PRIMERO is decided by whoever fills the row.
    b += Para(QStringLiteral("Cuerpo"), S("*{C61}* {C62}"));
    // The last articles go with the closing and the signature.
    b += Para(QStringLiteral("CuerpoJunto"), S("*{C63}* {C64}"));
    b += Para(QStringLiteral("CuerpoJunto"), S("*{C65}* {C66}"));
    return b;
}

// Kind 4: settlement of a rural worker whose contract ended.
Document RuralResolution()
{
    // The recitals use C01 to C12, and the shared part goes on from C13. The order of the calls is
    // the order on paper: head, recitals, settlement with its articles, closing.
    const int tw = kLegal.textWidth();
    const QString purpose = S("Por la cual se reconoce y ordena el pago de la liquidación definitiva de "
                                 "prestaciones sociales a un trabajador oficial del sector rural");
    QString b = ResolutionHead(purpose);
    b += Para(QStringLiteral("Cuerpo"),
              S("Que *{C01}*, identificado(a) con cédula de ciudadanía No. {C02}, fue vinculado(a) como trabajador(a) "
                "oficial del sector rural mediante Resolución No. {C03} del {C04}, con contrato de trabajo suscrito "
                "el {C05}, en el cargo de {C06}, adscrito(a) a {C07}."));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que el contrato de trabajo terminó el {C08}, y que para efectos de la liquidación se computa un "
                "tiempo de servicio de {C09} años, {C10} meses y {C11} días."));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que la asignación básica mensual devengada a la fecha de terminación del contrato fue de {C12}."));
    b += SettlementAndArticles(tw, S("liquidación definitiva de prestaciones sociales"));
    b += ResolutionClose();
    return MakeResolution(S("Resolución de liquidación de prestaciones sociales - personal rural"),
                          purpose, false, b);
}

// Kind 5: settlement of a staff employee who left the post.
Document StaffResolution()
{
    // Takes the same shared part as the rural resolution but not the same recitals: C05 is here
    // the date on which the retirement took effect, whereas the rural one prints the signing date
    // of the contract in it. The details that only staff have are in C67 to C76, after the shared
    // columns.
    const int tw = kLegal.textWidth();
    const QString purpose = S("Por la cual se reconoce y ordena el pago de la liquidación definitiva de "
                                 "prestaciones sociales a un(a) empleado(a) de la planta de personal");
    QString b = ResolutionHead(purpose);
    b += Para(QStringLiteral("Cuerpo"),
              S("Que *{C01}*, identificado(a) con cédula de ciudadanía No. {C02}, ingresó al servicio de la entidad el "
                "{C74}, nombrado(a) mediante Resolución No. {C03} del {C04} y vinculado(a) el {C67}, en el cargo de "
                "{C06}, código {C70}, grado {C71}, de la planta de personal de {C68}, con ubicación en {C07}."));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que mediante Resolución No. {C73} del {C75} fue retirado(a) del servicio por {C69}, con fecha de "
                "novedad {C72}, y que el retiro se hizo efectivo a partir del {C05}."));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que el tiempo de servicio computado para la liquidación, hasta el {C08}, es de {C09} años, {C10} "
                "meses y {C11} días."));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que la asignación básica mensual del cargo a la fecha de retiro era de {C12}."));
    b += SettlementAndArticles(tw, S("liquidación definitiva de prestaciones sociales"));
    b += ResolutionClose();
    // The copy note follows the closing, so it comes below the signature and the drafting note.
    b += Para(QStringLiteral("Nota"), S("Copia: hoja de vida del (de la) empleado(a); {C76}; Tesorería."));
    return MakeResolution(S("Resolución de liquidación de prestaciones sociales - planta de personal"),
                          purpose, false, b);
}

// Kind 6: a retroactive payment to a retired rural worker.
Document RetroRuralResolution()
{
    // Has a column layout of its own, C01 to C26, and so does not use SettlementAndArticles, whose
    // fields have other positions.
    const int tw = kLegal.textWidth();
    const QString purpose = S("Por la cual se reconoce y ordena el pago de un retroactivo salarial a un "
                                 "trabajador oficial del sector rural retirado");
    QString b = ResolutionHead(purpose);
    // The optional pieces carry their own wording in the \b switch. With an end date in C08 the
    // text reads " hasta el " and the date; with C08 empty the sentence goes from the start date
    // straight to the comma. C09 does the same with the length of service.
    b += Para(QStringLiteral("Cuerpo"),
              S("Que *{C01}*, identificado(a) con cédula de ciudadanía No. {C02}, fue nombrado(a) mediante "
                "Resolución No. {C03} del {C04} y prestó sus servicios como trabajador(a) oficial del sector rural "
                "desde el {C05}{C08 \\b \" hasta el \"}, en el cargo de *{C06}*, adscrito(a) a {C07}"
                "{C09 \\b \", para un tiempo total de servicio de \"}."));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que mediante el acuerdo de incremento salarial de la vigencia se ajustaron las asignaciones básicas "
                "con efectos desde el primero de enero, y que a la fecha de su retiro no le había sido reconocido el "
                "mayor valor causado por dicho incremento."));
    b += Para(QStringLiteral("Cuerpo"), S("Que su *{C10}* a la fecha de retiro era de {C11}."));
    b += Para(QStringLiteral("Cuerpo"), S("Que la liquidación del retroactivo arroja los siguientes valores:"));
    const int amount = tw * 19 / 100;
    const int entity = tw * 24 / 100;
    // The concept column gets what the others leave: for a width of 10000 the columns are 3800,
    // 1900, 1900 and 2400. There is one body row, so everything settled has to fit in the four
    // fields C12 to C15.
    b += Table({tw - 2 * amount - entity, amount, amount, entity},
               {{Head(S("CONCEPTO")), Head(S("RECONOCER")), Head(S("DEDUCIR")), Head(S("ENTIDAD"))},
                {Text(S("{C12}")), Amount(S("{C13}")), Amount(S("{C14}")), Text(S("{C15}"))}},
               1);
    b += Para(QStringLiteral("Espacio"));
    const int half = tw / 2;
    const int label = half * 45 / 100;
    // Two label and value pairs side by side, with the label at 45 percent of each half. A width
    // of 10000 gives 2250, 2750, 2250 and 2750, and the last column absorbs any rounding. The
    // labels are merge fields too, so the data decides what each amount is called.
    b += Table({label, half - label, label, tw - half - label},
               {{Label(S("{C16}")), Amount(S("{C17}")), Label(S("{C18}")), Amount(S("{C19}"))},
                {Label(S("{C20}")), Amount(S("{C21}")), Label(S("{C22}")), Amount(S("{C23}"))},
                {Label(S("{C24}")), Amount(S("*{C25}*"), 3)}});
    b += Para(QStringLiteral("Cuerpo"), S("Que el valor neto a reconocer asciende a la suma de *{C26}*."));
    b += Para(QStringLiteral("Cuerpo"),
              S("Que existe disponibilidad presupuestal para atender el pago que se ordena en el presente acto "
                "administrativo."));
    b += Para(QStringLiteral("Cuerpo"), S("Que en mérito de lo expuesto,"));
    b += Para(QStringLiteral("Seccion"), S("RESUELVE:"));
    // All four articles are fixed text in this resolution, apart from the person and the amount in
    // the first.
    b += Para(QStringLiteral("Cuerpo"),
              S("*ARTÍCULO PRIMERO:* Reconocer y ordenar el pago a favor de *{C01}*, identificado(a) con cédula de "
                "ciudadanía No. {C02}, de la suma de {C26}, por concepto de retroactivo salarial, conforme a lo "
                "expuesto en la parte considerativa de la presente resolución."));
    b += Para(QStringLiteral("Cuerpo"),
              S("*ARTÍCULO SEGUNDO:* Descontar del valor reconocido las deducciones relacionadas y girarlas a la "
                "entidad correspondiente."));
    b += Para(QStringLiteral("Cuerpo"), S("*ARTÍCULO TERCERO:* ") + AppealText());
    b += Para(QStringLiteral("CuerpoJunto"),
              S("*ARTÍCULO CUARTO:* La presente resolución rige a partir de la fecha de su expedición."));
    b += ResolutionClose();
    return MakeResolution(S("Resolución de retroactivo salarial - personal rural"),
                          purpose, true, b);
}

Document DocumentFor(const QString& fileName)
{
    // Names are compared exactly, including case. This chain must cover every entry of
    // DemoDocumentNames: a name listed there without a branch here makes WriteDemoDocuments throw
    // when it reaches it.
    if (fileName == QLatin1String("Talvorq.doc"))
        return RuralWorksheet();
    if (fileName == QLatin1String("RHaberes.doc"))
        return PayStatement();
    if (fileName == QLatin1String("RFunciones.doc"))
        return Functions();
    if (fileName == QLatin1String("Resr.doc"))
        return RuralResolution();
    if (fileName == QLatin1String("Resp.doc"))
        return StaffResolution();
    if (fileName == QLatin1String("NmHoTraRu.doc"))
        return RetroRuralResolution();
    throw EInOutError(QStringLiteral("No hay un documento de demostración llamado ") + fileName);
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves an existing file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("No se pudo escribir ") + path + QStringLiteral(": ") + file.errorString());
}

}  // namespace

QStringList DemoDocumentNames()
{
    // The order here is the order in which WriteDemoDocuments writes the files.
    return {QStringLiteral("Talvorq.doc"), QStringLiteral("RHaberes.doc"), QStringLiteral("RFunciones.doc"),
            QStringLiteral("Resr.doc"),    QStringLiteral("Resp.doc"),     QStringLiteral("NmHoTraRu.doc")};
}

QList<QPair<QString, QByteArray>> DemoDocumentParts(const QString& fileName)
{
    return Parts(DocumentFor(fileName));
}

QByteArray DemoDocument(const QString& fileName)
{
    word::OoxmlPackage package;
    // Parts are added in the order in which DemoDocumentParts returns them.
    for (const auto& [name, bytes] : DemoDocumentParts(fileName))
        package.SetPart(name, bytes);
    return package.ToBytes();
}

QByteArray DemoDataFile()
{
    // Seventeen values for C01 to C17, the fields of the rural worksheet, in its order. They are
    // finished text, amounts included: 1,300,000 plus its twelfth, 108,333, gives the base of
    // 1,408,333. C08 to C10 and C17 are left empty.
    const QStringList sample{S("1"), S("15/03/2026"), S("PÉREZ GÓMEZ JOSÉ ÁNGEL"), S("1010"),
                             S("VEREDA EL ROBLE  TEL 3000000000"), S("GRANJA EXPERIMENTAL"), S("OPERARIO DE CAMPO"),
                             QString(), QString(), QString(), S("$ 1,300,000"), S("$ 108,333"), S("$ 1,408,333"),
                             S("4"), S("2"), S("14"), QString()};
    // The header takes its column count from the sample, so header and row stay the same length
    // when a value is added.
    return word::EncodeHeader(int(sample.size())) + word::EncodeRow(sample);
}

void WriteDemoDocuments(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("No se pudo crear la carpeta ") + folder);
    const QDir dir(folder);
    // Files are saved one by one and replace those already present; if one fails, the ones before
    // it stay written and the data file, which comes last, is not reached.
    for (const QString& name : DemoDocumentNames())
        WriteFile(dir.filePath(name), DemoDocument(name));
    WriteFile(dir.filePath(QStringLiteral("Talvorn.csv")), DemoDataFile());
}
