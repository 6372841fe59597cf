// TStringList's files: they take Windows paths, mapped as WinPath.h says.
#include "platform/values/StringList.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"

#include <QFile>
#include <QSaveFile>

// Opening comes before any change, so a failed open leaves the lines and the encoding as they
// were. A null encoding leaves the choice to DecodeText, which reports it through found.
void TStringList::loadBytes(const QString& path, const TTextEncoding* given)
{
    QFile f(LocalPath(path));
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se puede abrir el archivo \"%1\": %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    TTextEncoding found = TTextEncoding::Ansi;
    const QString text = DecodeText(bytes, given, found);
    SetText(text);
    m_encoding = found;
}

void TStringList::LoadFromFile(const QString& path)
{
    loadBytes(path, nullptr);
}

void TStringList::LoadFromFile(const QString& path, TTextEncoding encoding)
{
    loadBytes(path, &encoding);
}

void TStringList::SaveToFile(const QString& path, TTextEncoding encoding) const
{
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failure before
    // that keeps the old content.
    QSaveFile f(LocalPath(path));
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("No se puede crear el archivo \"%1\": %2").arg(path, f.errorString()));
    f.write(EncodeText(Text(), encoding));
    // A failed write also makes commit fail, so this one check covers both steps.
    if (!f.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo \"%1\": %2").arg(path, f.errorString()));
}
