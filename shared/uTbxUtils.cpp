#include "shared/uTbxUtils.h"

#include "platform/data/DataSet.h"
#include "platform/system/Shell.h"
#include "platform/system/ShellFolders.h"
#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"
#include "shared/uTbxHelpers.System.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kZumbek = QStringLiteral("\\Brixlane\\Zumbek\\");

// An unsupported year length becomes 360, for example 364 gives 360. Both day conversions go
// through here, so they agree on the year for the same argument.
int normalBase(int base)
{
    return (base == 360 || base == 365 || base == 366) ? base : 360;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The digits' value plus one in the general float form.
QString plusOne(const QString& digits)
{
    return FloatToStr(digits.toDouble() + 1.0);
}

QRegularExpression maskExpression(const QString& mask)
{
    // "*.*" is widened to "*" because taken literally it would demand a dot and miss names without
    // an extension.
    QString m = mask.isEmpty() || mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
    // The unanchored conversion leaves the expression open at both ends, so the anchors are added
    // by hand. They keep "*.xml" from matching "a.xml.bak".
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(m, QRegularExpression::UnanchoredWildcardConversion)
                                  .prepend(QLatin1Char('^'))
                                  .append(QLatin1Char('$')),
                              QRegularExpression::CaseInsensitiveOption);
}

} // namespace

void TbxUtils::GetAgniosMesesDias(int32_t pTotalDias, uint16_t& pAgnios, uint16_t& pMeses, uint16_t& pDias,
                                  int pBase)
{
    // Negative totals have no breakdown and give zero in all three parts.
    if (pTotalDias < 0) {
        pAgnios = pMeses = pDias = 0;
        return;
    }
    const int base = normalBase(pBase);
    const int years = int(std::trunc(double(pTotalDias) / double(base)));
    const int rest = pTotalDias - years * base;
    // Months are blocks of 30 days whatever the base. With base 365, 800 days give 2 years, a rest
    // of 70, then 2 months and 10 days. The rest can reach 364 there, which gives 12 months and 4
    // days, so pMeses is not limited to 11.
    const int months = int(std::trunc(double(rest) / 30.0));
    pAgnios = uint16_t(years);
    pMeses = uint16_t(months);
    pDias = uint16_t(rest - months * 30);
}

int32_t TbxUtils::GetTotalDias(uint16_t pAgnios, uint16_t pMeses, uint16_t pDias, int pBase)
{
    // The reverse of GetAgniosMesesDias for the same base: 2 * 365 + 2 * 30 + 10 = 800.
    return int32_t(pAgnios) * normalBase(pBase) + int32_t(pMeses) * 30 + int32_t(pDias);
}

QString TbxUtils::getNombreMes(int pIndex, const QString& pDefault)
{
    static const QStringList names = {
        QStringLiteral("Enero"), QStringLiteral("Febrero"), QStringLiteral("Marzo"), QStringLiteral("Abril"),
        QStringLiteral("Mayo"), QStringLiteral("Junio"), QStringLiteral("Julio"), QStringLiteral("Agosto"),
        QStringLiteral("Septiembre"), QStringLiteral("Octubre"), QStringLiteral("Noviembre"),
        QStringLiteral("Diciembre")};
    // Months count from 1, so 1 gives "Enero"; an index outside 1..12 gives the default.
    return (pIndex >= 1 && pIndex <= 12) ? names.at(pIndex - 1) : pDefault;
}

QString TbxUtils::GetSpecialFolderPath(int Folder, bool CanCreate)
{
    return SpecialFolderPath(Folder, CanCreate);
}

QString TbxUtils::GetSpecialFolder(int Folder, const QString& pPath, bool pForceDirectory)
{
    const QString special = GetSpecialFolderPath(Folder, false);
    // A pPath that begins with a backslash doubles the one added here; AjustarTrailingPath below
    // reduces the pair to one.
    QString result = pPath.isEmpty() ? special : IncludeTrailingPathDelimiter(special) + pPath;
    result = AjustarTrailingPath(result);
    if (pForceDirectory) {
        try {
            // Whatever follows the last backslash is taken as a file name and is not created:
            // "A\B" makes folder A, while "A\B\" makes both.
            const QString dir = ExtractFilePath(result);
            if (!dir.isEmpty() && !DirectoryExists(dir))
                ForceDirectories(dir);
        } catch (...) {
            // the path is answered all the same
        }
    }
    return result;
}

QString TbxUtils::getLocalAppDataFolder(const QString& pPath, bool pForceDirectory)
{
    return GetSpecialFolder(CSIDL_LOCAL_APPDATA, pPath, pForceDirectory);
}

QString TbxUtils::getMyDocumentsFolder(const QString& pPath, bool pForceDirectory)
{
    return GetSpecialFolder(CSIDL_PERSONAL, pPath, pForceDirectory);
}

QString TbxUtils::getCommonDocsFolder(const QString& pPath, bool pForceDirectory)
{
    return GetSpecialFolder(CSIDL_COMMON_DOCUMENTS, pPath, pForceDirectory);
}

QString TbxUtils::getZumbekLocalAppDataFolder(const QString& pPath, bool pForceDirectory)
{
    return getLocalAppDataFolder(kZumbek + pPath, pForceDirectory);
}

QString TbxUtils::getZumbekMyDocumentsFolder(const QString& pPath, bool pForceDirectory)
{
    return getMyDocumentsFolder(kZumbek + pPath, pForceDirectory);
}

QString TbxUtils::getZumbekCommonDocsFolder(const QString& pPath, bool pForceDirectory)
{
    return getCommonDocsFolder(kZumbek + pPath, pForceDirectory);
}

QString TbxUtils::AjustarTrailingPath(const QString& pArchivo)
{
    QString folder = ExtractFilePath(pArchivo).trimmed();
    // The leading pair of a network path must be noted before the replacement, which would shrink
    // it too. "\\srv\a\\b.txt" has the folder "\\srv\a\\", which becomes "\srv\a\", gets one
    // backslash back in front and ends as "\\srv\a\b.txt".
    const bool network = folder.startsWith(QLatin1String("\\\\"));
    folder.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    if (network)
        folder.prepend(QLatin1Char('\\'));
    return IncludeTrailingPathDelimiter(folder) + ExtractFileName(pArchivo);
}

void TbxUtils::VerificarDirectorio(const QString& pArchivo)
{
    const QString dir = ExtractFilePath(pArchivo);
    // A bare file name has no folder to check and passes. A folder that cannot be made throws
    // here, whereas GetSpecialFolder ignores that.
    if (dir.isEmpty() || DirectoryExists(dir))
        return;
    if (!ForceDirectories(dir))
        throw EInOutError(QStringLiteral("No se pudo crear la carpeta \"%1\"").arg(dir));
}

bool TbxUtils::FileIsInUse(const QString& aName)
{
    return ::FileIsInUse(aName);
}

void TbxUtils::FindFiles(const QString& StartDir, const QString& FileMask, bool Recursively, TStringList& FilesList)
{
    // Results are built on the caller's form of the path; the converted form serves just for
    // reading the directory.
    const QString start = IncludeTrailingPathDelimiter(StartDir);
    const QDir dir(LocalPath(start));
    if (!dir.exists())
        return;
    const QRegularExpression mask = maskExpression(FileMask);
    const QStringList files =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    // Matches are added without clearing the list, which lets the recursion below, and repeated
    // calls, collect into the same one. A folder's own files come before those of its subfolders.
    for (const QString& name : files) {
        if (mask.match(name).hasMatch())
            FilesList.Add(start + name);
    }
    if (!Recursively)
        return;
    const QStringList dirs =
        dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // The mask is not applied to folders, so files are also found below folders that do not match
    // it. Folders whose name starts with a dot are skipped.
    for (const QString& name : dirs) {
        if (!name.startsWith(QLatin1Char('.')))
            FindFiles(start + name, FileMask, true, FilesList);
    }
}

void TbxUtils::AbrirArchivo(const QString& pNombreArchivo, bool pBoBlockNotas)
{
    if (!FileExists(pNombreArchivo))
        return;
    // Without a configured text editor the call falls through to the ordinary shell open.
    if (pBoBlockNotas) {
        const QString editor = PlatformSetting(QStringLiteral("TextEditor"));
        if (!editor.isEmpty()) {
            ShellRun(editor, {LocalPath(pNombreArchivo)});
            return;
        }
    }
    ShellOpen(pNombreArchivo);
}

void TbxUtils::AbrirCarpeta(const QString& pRuta)
{
    // The part after the last delimiter is cut off, so a file path opens its folder, and a folder
    // path without a trailing backslash opens the parent.
    const QString folder = ExtractFilePath(pRuta);
    if (folder.isEmpty() || !ShellOpen(folder))
        MessageBox(QStringLiteral("No se pudo abrir la carpeta"), QStringLiteral("Error"), MB_OK | MB_ICONWARNING);
}

QString TbxUtils::TextToFile(const QString& pTexto, const QString& pRutaArchivo, bool pAppend, bool pUTF8,
                             bool pToLocalAppData)
{
    QString path;
    // With pToLocalAppData the name goes below the application's data folder even when it has a
    // folder part. Otherwise a bare name goes to the Tmp folder there, and a name with a folder is
    // used as given.
    if (pToLocalAppData)
        path = getZumbekLocalAppDataFolder(QString(), true) + QLatin1Char('\\') + pRutaArchivo;
    else if (ExtractFilePath(pRutaArchivo).isEmpty())
        path = getZumbekLocalAppDataFolder(QStringLiteral("\\Tmp\\"), true) + pRutaArchivo;
    else
        path = pRutaArchivo;

    // The folder getters swallow creation errors, so the folder is checked again here and a
    // failure is raised before any text is written.
    const QString dir = ExtractFilePath(path);
    if (!dir.isEmpty() && !DirectoryExists(dir) && !ForceDirectories(dir))
        throw EInOutError(QStringLiteral("No se pudo crear la carpeta \"%1\"").arg(dir));

    TStringList lines;
    TTextEncoding encoding = TTextEncoding::Ansi;
    if (pAppend && FileExists(path)) {
        if (pUTF8)
            lines.LoadFromFile(path, TTextEncoding::UTF8);
        else
            lines.LoadFromFile(path);
        // The encoding found on loading is used again on saving, so appending without pUTF8 keeps
        // the file's encoding. A new file falls back to ANSI, and pUTF8 overrides both.
        encoding = lines.Encoding();
    }
    // When the file already had lines, an empty one separates them from the added text.
    if (lines.Count() > 0)
        lines.Add(QString());
    TStringList added;
    added.SetText(pTexto);
    lines.AddStrings(added.Items());
    lines.SaveToFile(path, pUTF8 ? TTextEncoding::UTF8 : encoding);
    return AjustarTrailingPath(path);
}

QString TbxUtils::IncStr(const QString& S)
{
    const QString s = S.trimmed();
    if (s.isEmpty())
        return s;
    QString prefix;
    QString number;
    for (QChar c : s) {
        // Zeros count as part of the number only after a non-zero digit; leading ones stay in the
        // prefix. "A007" splits into "A00" and "7" and gives "A008", while "A099" splits into "A0"
        // and "99" and gives "A0100", one character longer.
        if ((c >= QLatin1Char('1') && c <= QLatin1Char('9')) || (c == QLatin1Char('0') && !number.isEmpty())) {
            number += c;
            continue;
        }
        // Any other character moves the digits so far into the prefix, so a number is left after
        // the loop only when the text ends in one.
        prefix += number;
        number.clear();
        prefix += c;
    }
    if (!number.isEmpty())
        return prefix + plusOne(number);

    QString out = s;
    // Without such a number the text is stepped from the right, carrying like a counter: "ab"
    // gives "ac", "az" gives "ba", and "zz" turns over completely and gives "aaa".
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        const QChar c = out.at(i);
        if (c == QLatin1Char('z')) {
            out[i] = QLatin1Char('a');
            continue;
        }
        if (c == QLatin1Char('Z')) {
            out[i] = QLatin1Char('A');
            continue;
        }
        if (isAsciiDigit(c)) {
            // A digit run reached by a carry is raised as a whole number. The scan goes left and
            // stops at a zero once a non-zero digit was seen, so "05z" keeps its "0" and gives
            // "06a", while "10z" takes both digits and gives "11a".
            qsizetype j = i;
            bool nonZero = false;
            while (j >= 0 && isAsciiDigit(out.at(j))) {
                if (out.at(j) == QLatin1Char('0') && nonZero)
                    break;
                if (out.at(j) != QLatin1Char('0'))
                    nonZero = true;
                --j;
            }
            return out.left(j + 1) + plusOne(out.mid(j + 1, i - j)) + out.mid(i + 1);
        }
        // Other characters move to the next character code and end the carry, so "A5B" gives
        // "A5C".
        out[i] = QChar(char16_t(c.unicode() + 1));
        return out;
    }
    // Every character turned over.
    return (s.at(0).isLower() ? QStringLiteral("a") : QStringLiteral("A")) + out;
}

int TbxUtils::IndiceDe(const QString& pTexto, const QStringList& pLista)
{
    for (int i = 0; i < pLista.size(); ++i) {
        // Letter case is ignored but blanks count, and the first of several equal entries wins.
        if (pLista.at(i).compare(pTexto, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TbxUtils::LeftPad(const QString& value, int length, QChar pad)
{
    if (length <= 0)
        return QString();
    const QString padded = QString(length, pad) + value;
    // Taking the right end also cuts longer values: "12345" at length 3 gives "345".
    return padded.right(length);
}

QString TbxUtils::LeftPad(int32_t value, int length, QChar pad)
{
    // The sign is part of the text being padded, so -5 at length 4 with "0" gives "00-5".
    return LeftPad(QString::number(value), length, pad);
}

QString TbxUtils::getFechaHoraStr(bool pIncluyeHora)
{
    return TimeStampText(false, true, pIncluyeHora);
}

QString TbxUtils::getItemFromStr(const QString& pTexto, int pIndex, QChar pSeparador, const QString& pDefault)
{
    TStringList list;
    StringListSplit(list, pTexto, QString(pSeparador));
    // Items count from 0. The default replaces an index outside the list, not an item that is
    // present but empty.
    return StringListItemDef(list, pIndex, pDefault);
}

QString TbxUtils::SepararNombres(const QString& pTexto, QChar pSeparador)
{
    QString text = pTexto;
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text = text.trimmed();
    // A text without an inner blank is returned exactly as it came, with its outer blanks and
    // tabs.
    if (text.isEmpty() || !text.contains(QLatin1Char(' ')))
        return pTexto;
    static const QStringList particles = {QStringLiteral("de"), QStringLiteral("del"), QStringLiteral("la"),
                                          QStringLiteral("las"), QStringLiteral("los"), QStringLiteral("san")};
    QString out;
    for (const QString& part : text.split(QLatin1Char(' '))) {
        const QString word = part.trimmed();
        out += word;
        // A particle is followed by a blank instead of the separator, which ties it to the next
        // word: "Puerto de la Cruz" with a comma gives "Puerto,de la Cruz".
        out += particles.contains(word, Qt::CaseInsensitive) ? QChar(QLatin1Char(' ')) : pSeparador;
    }
    // The blank after a closing particle must go first; then the separator added after the last
    // word is removed.
    out = out.trimmed();
    if (out.endsWith(pSeparador))
        out.chop(1);
    return out;
}

QString TbxUtils::StrDefault(const QString& pTexto, const QString& pTextoDefault)
{
    return pTexto.isEmpty() ? pTextoDefault : pTexto;
}

QColor TbxUtils::StrToColorDef(const QString& pTexto, const QColor& pColor)
{
    static const QHash<QString, uint32_t> named = {
        {QStringLiteral("clblack"), 0x000000}, {QStringLiteral("clmaroon"), 0x000080},
        {QStringLiteral("clgreen"), 0x008000}, {QStringLiteral("clolive"), 0x008080},
        {QStringLiteral("clnavy"), 0x800000}, {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x808000}, {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0}, {QStringLiteral("clred"), 0x0000FF},
        {QStringLiteral("cllime"), 0x00FF00}, {QStringLiteral("clyellow"), 0x00FFFF},
        {QStringLiteral("clblue"), 0xFF0000}, {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0xFFFF00}, {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clltgray"), 0xC0C0C0}, {QStringLiteral("cldkgray"), 0x808080},
        {QStringLiteral("clmoneygreen"), 0xC0DCC0}, {QStringLiteral("clskyblue"), 0xF0CAA6},
        {QStringLiteral("clcream"), 0xF0FBFF}, {QStringLiteral("clmedgray"), 0xA4A0A0},
    };
    const QString t = pTexto.trimmed();
    if (t.isEmpty())
        return pColor;
    // Values hold blue, green and red from the high byte down, so 0x0000FF is red and 0xFF0000 is
    // blue.
    const auto bgr = [](uint32_t v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); };
    const auto it = named.constFind(t.toLower());
    if (it != named.constEnd())
        return bgr(it.value());
    if (t.compare(QLatin1String("clNone"), Qt::CaseInsensitive) == 0)
        return pColor;
    bool ok = false;
    qlonglong v = 0;
    // "$" and "0x" mark hexadecimal, anything else is tried as decimal: "$FF0000" gives blue and
    // "255" gives red.
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (ok) {
        if (v < 0 || v > 0xFFFFFF)  // system colours and the no-colour value
            return pColor;
        return bgr(uint32_t(v));
    }
    // Qt's own notation is tried last and uses red-green-blue order, so "#FF0000" is red although
    // "$FF0000" is blue. Unknown names starting with "cl" skip this and give the default.
    if (!t.startsWith(QLatin1String("cl"), Qt::CaseInsensitive)) {
        const QColor c = QColor::fromString(t);
        if (c.isValid())
            return c;
    }
    return pColor;
}

QString TbxUtils::StrMaxLen(const QString& S, int MaxLen)
{
    if (S.size() <= MaxLen)
        return S;
    if (MaxLen <= 0)
        return QString();
    // The dots count towards the limit: "abcdefgh" at 5 gives "ab...", and at 2 just "..".
    const int dots = qMin(3, MaxLen);
    return S.left(MaxLen - dots) + QString(dots, QLatin1Char('.'));
}

QString TbxUtils::ValidarRangoFechas(TDateTime pFechaInicial, TDateTime pFechaFinal)
{
    // Zero stands for a date that was not set. The result is the message to show, or an empty text
    // when the range is valid; equal dates are accepted.
    if (pFechaInicial == 0)
        return QStringLiteral("La fecha Inicial no es válida o no ha sido definida");
    if (pFechaFinal == 0)
        return QStringLiteral("La fecha final no es válida o no ha sido definida");
    if (pFechaInicial > pFechaFinal)
        return QStringLiteral("La fecha inicial no puede ser mayor que la fecha final");
    return QString();
}

QString TbxUtils::ValidarRangoFechas(const QString& pStrFechaInicial, const QString& pStrFechaFinal,
                                     TDateTime& pFechaInicial, TDateTime& pFechaFinal, const TFormatSettings& pFS)
{
    // Parsing goes into local values, so the caller's two dates stay as they were whenever a
    // message is returned.
    TDateTime start = 0;
    if (!TryStrToDate(pStrFechaInicial, start, pFS))
        start = 0;
    if (start == 0)
        return QStringLiteral("La Fecha inicial no es válida");
    TDateTime end = 0;
    if (!TryStrToDate(pStrFechaFinal, end, pFS))
        end = 0;
    if (end == 0)
        return QStringLiteral("La Fecha final no es válida");
    const QString answer = ValidarRangoFechas(start, end);
    if (answer.isEmpty()) {
        pFechaInicial = start;
        pFechaFinal = end;
    }
    return answer;
}

QString TbxUtils::ValidarRangoFechas(const QString& pStrFechaInicial, const QString& pStrFechaFinal,
                                     TDateTime& pFechaInicial, TDateTime& pFechaFinal)
{
    return ValidarRangoFechas(pStrFechaInicial, pStrFechaFinal, pFechaInicial, pFechaFinal, FormatSettings());
}

TField* TbxUtils::ChangeFieldType(TDataSet& pDataSet, const QString& pNombreCampo, TFieldType pTipo, bool pCondicion,
                                  int pSize)
{
    if (!pCondicion)
        return nullptr;
    QString label;
    if (TField* old = pDataSet.FindField(pNombreCampo)) {
        // The label has to be read before the old field is removed, as it is handed to the
        // replacement. When no such field exists, a new one is still added, with an empty label.
        label = old->DisplayLabel();
        pDataSet.RemoveField(*old);
    }
    return &pDataSet.AddField(pTipo, pNombreCampo, pSize, label, TFieldKind::fkData);
}

int TbxUtils::InputOptionSelect(const QString& pTitulo, const QStringList& pOpciones, int pDefault,
                                const QString& pCaptionGrupo)
{
    QWidget* owner = QApplication::activeWindow();
    QDialog form;
    form.setObjectName(QStringLiteral("dlgInputSelect"));
    form.setWindowTitle(pTitulo.trimmed());
    form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                        | Qt::WindowCloseButtonHint);
    form.setMinimumSize(287, 102);
    form.resize(287, 102);
    const QFontMetrics fm(form.font());

    auto* group = new QGroupBox(&form);
    group->setObjectName(QStringLiteral("rdgTipSele"));
    group->setTitle(pCaptionGrupo.trimmed().isEmpty() ? QStringLiteral("Seleccione una opción") : pCaptionGrupo.trimmed());
    group->setGeometry(8, 8, 185, 24);
    auto* layout = new QVBoxLayout(group);
    // The top margin of one text line keeps the first option clear of the group's title.
    layout->setContentsMargins(8, fm.height(), 8, 2);
    layout->setSpacing(0);
    auto* buttons = new QButtonGroup(group);
    QStringList options;
    for (int i = 0; i < pOpciones.size(); ++i) {
        options.append(pOpciones.at(i).trimmed());
        auto* radio = new QRadioButton(options.last(), group);
        layout->addWidget(radio);
        // The button id is the option's index, which lets checkedId supply the result at the end.
        buttons->addButton(radio, i);
        group->resize(group->width(), (i + 1) * 28);
    }

    // The group grows to its widest text; the extra 32 pixels on each option leave room for the
    // radio mark. This has to be settled before the buttons are placed to its right.
    int width = group->width();
    width = qMax(width, fm.horizontalAdvance(group->title()) + 32);
    const int captionWidth = fm.horizontalAdvance(form.windowTitle());
    width = qMax(width, captionWidth);
    for (const QString& o : options)
        width = qMax(width, fm.horizontalAdvance(o) + 32);
    group->resize(width, group->height());
    // A default outside the list leaves no option checked.
    if (pDefault >= 0 && pDefault < options.size())
        buttons->button(pDefault)->setChecked(true);

    auto* ok = new QPushButton(QStringLiteral("Aceptar"), &form);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(group->x() + group->width() + 8, 8, 75, 25);
    ok->setDefault(true);
    ok->setIcon(form.style()->standardIcon(QStyle::SP_DialogOkButton));
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), &form);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(ok->x(), ok->y() + ok->height() + 8, 75, 25);
    cancel->setIcon(form.style()->standardIcon(QStyle::SP_DialogCancelButton));
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);

    QWidget::setTabOrder(group, ok);
    QWidget::setTabOrder(ok, cancel);
    // The checked option gets the focus, or else the first one; with an empty list both are null
    // and the focus is left alone.
    if (QAbstractButton* first = buttons->checkedButton() ? buttons->checkedButton() : buttons->button(0))
        first->setFocus();

    int clientHeight = form.height();
    int clientWidth = form.width();
    clientHeight = qMax(clientHeight, group->y() + group->height() + 8);
    // The 24 pixels are the left margin, the gap before the buttons and the right margin, 8 each.
    // At the smallest group width, 185 + 75 + 24 = 284 stays below 287, so the starting width
    // holds. Four options make the group 112 high and the form 128.
    clientWidth = qMax(clientWidth, qMax(captionWidth + 64, group->width() + ok->width() + 24));
    form.setFixedSize(clientWidth, clientHeight);
    // The dialog has no parent widget, so it is centred over the active window by hand.
    if (owner) {
        const QPoint centre = owner->geometry().center();
        form.move(centre.x() - clientWidth / 2, centre.y() - clientHeight / 2);
    }

    if (form.exec() != QDialog::Accepted)
        return -1;
    // checkedId is -1 when nothing is checked, so accepting without a choice gives the same result
    // as cancelling.
    return buttons->checkedId();
}
