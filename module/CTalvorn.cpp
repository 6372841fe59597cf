/*
 * Gives a host the C entry points that open the module, resize its main form, report its server
 * identities and take it down again. Both loaders turn nine strings, BSTR or UTF-16, into one
 * array for AbrirModulo, which fills the connection globals first, then creates the data modules
 * and forms and returns the main window's id. Work that can throw runs inside Protegido, so an
 * error ends in a message box and a loader returns 0. The objects live in globals that go back to
 * null when they are destroyed, which the resize and unload entries rely on.
 */
#include "module/CTalvorn.h"

#include "module/DTalvorn.h"
#include "module/DTalvornRp.h"
#include "module/UNmSlPro.h"
#include "module/UTalvorn.h"
#include "platform/ui/QtTranslations.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/DLLUFORM.h"
#include "shared/UFmtFech.h"
#include "shared/UGnLibre.h"
#include "suite/base/Application.h"
#include "suite/base/Ugnproce.h"

#include <exception>
#include <utility>

TFrmTalvorn* gFrmPrincipal = nullptr;

namespace {

// Identities of the module's application-server object.
const QString kServerGUID = QStringLiteral("{335D3170-6164-4B5C-876C-8CE307CAC092}");
const QString kServerName = QStringLiteral("ZTalvorn.ZTalvornDmr");
const QString kServerGUIDNet = QStringLiteral("{2595FBC2-A8B8-4844-A878-E05C2EDD3563}");
const QString kServerNameNet = QStringLiteral("ZTalvornBD.ZTalvorn");
const QString kPublicKeyToken = QStringLiteral("7c3e9a1f0b5d2e84");

// The same .NET identities as constant null-terminated strings for the W entries.
constexpr char16_t kGuidNetW[] = u"{2595FBC2-A8B8-4844-A878-E05C2EDD3563}";
constexpr char16_t kNameNetW[] = u"ZTalvornBD.ZTalvorn";
constexpr char16_t kPublicTW[] = u"7c3e9a1f0b5d2e84";

// Removes blanks and control characters from both ends.
QString Recortar(const QString& text)
{
    // Everything up to U+0020 counts as blank, so a no-break space stays. Text made of blanks
    // alone ends with first equal to last and gives an empty string.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= u' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

QString FromWide(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// Every entry point runs its body here: an error goes to the standard error box.
template <class F>
bool Protegido(F&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        Application().ShowException(error);
    } catch (...) {
        Application().ShowException(Exception(QStringLiteral("Error inesperado")));
    }
    return false;
}

void AsignarBstr(BSTR* out, const QString& value)
{
    if (!out)
        return;
    // The old string is freed, so *out must hold null or a valid BSTR on entry, never an
    // uninitialised value; the caller owns the new one.
    SysFreeString(*out);
    *out = BstrFromQString(value);
}

}  // namespace

void SepararParametros(QString& pStParametros)
{
    QString& s = pStParametros;
    // The text is consumed from the front into a new list. From 10 "AND A = 1" the loop takes the
    // word 10 at the blank, then the quoted part whole; the last loop moves the AND item back into
    // s and leaves 10 in the list.
    gSlParams = std::make_unique<QStringList>();
    QStringList& lista = *gSlParams;

    while (!Recortar(s).isEmpty()) {
        QString w;
        bool tomado = false;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s.at(i);
            if (c != u' ' && c != u'"')
                w.append(c);
            // The last word has no blank behind it; it ends when what was gathered equals all that
            // is left.
            if (c == u' ' || Recortar(w) == Recortar(s)) {
                lista.append(Recortar(w));
                const qsizetype pos = s.indexOf(w);
                if (pos >= 0)
                    s.remove(pos, w.size());
                s = Recortar(s);
                tomado = true;
                break;
            }
            if (c == u'"') {
                s.remove(0, 1);
                const qsizetype cierre = s.indexOf(u'"');
                if (cierre < 0) {
                    // No closing quote: an empty item, the rest is split as usual.
                    lista.append(QString());
                    s = Recortar(s);
                } else {
                    lista.append(Recortar(s.left(cierre)));
                    s = Recortar(s.mid(cierre + 1));
                }
                tomado = true;
                break;
            }
        }
        if (!tomado)
            break;  // cannot happen: the last character always completes a word
    }

    // Going backwards keeps the indexes still to be visited right after a removal. Of several AND
    // items the first in the list ends up in s, as it is visited last.
    for (qsizetype i = lista.size() - 1; i >= 0; --i) {
        if (lista.at(i).toUpper().startsWith(QStringLiteral("AND"))) {
            s = lista.at(i);
            lista.removeAt(i);
        }
    }
}

// Creates an object owned by the application into its unit's global; the global is cleared
// when the object is freed elsewhere (the host's final clean-up), so unloading never frees it twice.
template <class T>
void CrearEn(T*& pGlobal)
{
    pGlobal = Application().CreateForm<T>();
    if (pGlobal)
        QObject::connect(pGlobal, &QObject::destroyed, [&pGlobal] { pGlobal = nullptr; });
}

void CrearFormas()
{
    // ZVeUnLoadDll frees in exactly the reverse order, so a change here needs the same change
    // there.
    CrearEn(DtmGnLibre);
    CrearEn(DtmTalvorn);
    CrearEn(DtmTalvornRp);
    CrearEn(FrmTalvorn);
    CrearEn(FrmFmtFecha);
    CrearEn(FrmNmSlPro);
    CrearEn(Captura);
    gFrmPrincipal = FrmTalvorn;
    if (gFrmPrincipal)
        QObject::connect(gFrmPrincipal, &QObject::destroyed, [] { gFrmPrincipal = nullptr; });
}

int32_t AbrirModulo(const QString (&args)[9])
{
    gStParSrv = args[3];
    gStParUsu = args[4];
    gStParPas = args[5];
    gStParEmp = args[6];
    gStParHpv = args[7];
    gStAliasCnx = args[2];
    // The text is passed by reference: afterwards gStParHpv holds the AND item or nothing. Blank
    // text skips the call and leaves gSlParams as it was.
    if (!Recortar(gStParHpv).isEmpty())
        SepararParametros(gStParHpv);
    gStProtocolo = args[1];

    gStServerGUID = kServerGUID;
    gStServerName = kServerName;
    gStServerGUIDNet = kServerGUIDNet;
    gStServerNameNet = kServerNameNet;
    gStPublicKeyToken = kPublicKeyToken;

    // value() gives an empty string for a missing part, so text without a semicolon sets the
    // version and leaves the date empty.
    const QStringList partes = args[8].split(u';');
    gStVersionCliente = partes.value(0);
    gStFechaCliente = partes.value(1);

    // Qt's own dialogs in the suite's language, whichever host loaded the module.
    InstallQtTranslations();
    CrearFormas();
    // winId() makes Qt create the native window if there is none yet; the cast keeps the low 32
    // bits of the id.
    return int32_t(gFrmPrincipal->winId());
}

ZB_EXPORT int32_t ZVeLoadDll(BSTR a1, BSTR a2, BSTR a3, BSTR a4, BSTR a5, BSTR a6, BSTR a7, BSTR a8,
                             BSTR a9)
{
    int32_t handle = 0;
    if (!Protegido([&] {
            const QString args[9] = {BstrToQString(a1), BstrToQString(a2), BstrToQString(a3),
                                     BstrToQString(a4), BstrToQString(a5), BstrToQString(a6),
                                     BstrToQString(a7), BstrToQString(a8), BstrToQString(a9)};
            handle = AbrirModulo(args);
        }))
        return 0;
    return handle;
}

ZB_EXPORT int32_t ZVeLoadDllW(const char16_t* a1, const char16_t* a2, const char16_t* a3,
                              const char16_t* a4, const char16_t* a5, const char16_t* a6,
                              const char16_t* a7, const char16_t* a8, const char16_t* a9)
{
    int32_t handle = 0;
    if (!Protegido([&] {
            const QString args[9] = {FromWide(a1), FromWide(a2), FromWide(a3),
                                     FromWide(a4), FromWide(a5), FromWide(a6),
                                     FromWide(a7), FromWide(a8), FromWide(a9)};
            handle = AbrirModulo(args);
        }))
        return 0;
    return handle;
}

// Frees an object of the module and clears its global.
template <class T>
void Liberar(T*& pGlobal)
{
    // The global is null before the destructor runs, so code called from it finds no
    // half-destroyed object, and a second unload deletes null, which does nothing.
    delete std::exchange(pGlobal, nullptr);
}

ZB_EXPORT void ZVeUnLoadDll(void)
{
    Protegido([] {
        Liberar(Captura);
        Liberar(FrmNmSlPro);
        Liberar(FrmFmtFecha);
        if (FrmTalvorn) {
            // Closed while the data modules still exist, since they are freed further down.
            FrmTalvorn->Close();
            Liberar(FrmTalvorn);
            gFrmPrincipal = nullptr;
        }
        Liberar(DtmTalvornRp);
        Liberar(DtmTalvorn);
        Liberar(DtmGnLibre);
    });
}

ZB_EXPORT void getServerGuidNet(BSTR* out)
{
    Protegido([&] { AsignarBstr(out, kServerGUIDNet); });
}

ZB_EXPORT void getServerNameNet(BSTR* out)
{
    Protegido([&] { AsignarBstr(out, kServerNameNet); });
}

ZB_EXPORT void getServerPublicT(BSTR* out)
{
    Protegido([&] { AsignarBstr(out, kPublicKeyToken); });
}

ZB_EXPORT void getServerGuidNetW(const char16_t** out)
{
    // Points at static text, valid while the module stays loaded; the caller must not free it,
    // unlike the BSTR forms.
    if (out)
        *out = kGuidNetW;
}

ZB_EXPORT void getServerNameNetW(const char16_t** out)
{
    if (out)
        *out = kNameNetW;
}

ZB_EXPORT void getServerPublicTW(const char16_t** out)
{
    if (out)
        *out = kPublicTW;
}

ZB_EXPORT void CambiarAltura(int32_t alto)
{
    Protegido([&] {
        if (gFrmPrincipal)
            gFrmPrincipal->CambiarAltura(alto);
    });
}

ZB_EXPORT void CambiarTamano(int32_t ancho, int32_t alto)
{
    Protegido([&] {
        if (gFrmPrincipal)
            gFrmPrincipal->CambiarTamano(ancho, alto);
    });
}

ZB_EXPORT void CambiarTamanoW(const char16_t* ancho, const char16_t* alto)
{
    Protegido([&] {
        if (!gFrmPrincipal)
            return;
        // Both texts are converted before the form is touched, so an exception from either leaves
        // the size as it was.
        const int a = StrToInt(FromWide(ancho));
        const int b = StrToInt(FromWide(alto));
        gFrmPrincipal->CambiarTamano(a, b);
    });
}
