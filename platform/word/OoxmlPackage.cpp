/*
 * Unpacks a ZIP into named byte arrays in memory and packs them again with libzip. Reading goes
 * from Read to FromBytes, which passes each entry through SetPart; writing goes from Write to
 * ToBytes, which builds the whole archive in a memory source before a file is touched. The map
 * holds the bytes and the list holds the order, so a name must be in both or in neither. Much of
 * the care here is about who frees libzip's handles when a step fails.
 */
#include "platform/word/OoxmlPackage.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"

#include <QFile>
#include <QSaveFile>

#include <zip.h>

#include <memory>

namespace word {

namespace {

const QString kContentTypes = QStringLiteral("[Content_Types].xml");

// Parts this large are deflated at the fastest level: merged documents grow with the records.
constexpr qsizetype kLargePart = 1 << 20;

[[noreturn]] void raiseUnreadable(const QString& name)
{
    throw EInOutError(QStringLiteral("El archivo %1 no es un documento válido (paquete ZIP ilegible)").arg(ShownPath(name)));
}

// Deleter for an archive opened for reading: zip_discard releases it without trying to write
// anything back.
struct ZipCloser
{
    void operator()(zip_t* z) const
    {
        if (z)
            zip_discard(z);
    }
};

}  // namespace

// The second signature is that of an archive with no entries. It passes here, but FromBytes still
// refuses it because the content types part is absent.
bool OoxmlPackage::LooksLikeZip(const QByteArray& head)
{
    return head.startsWith(QByteArray("PK\x03\x04", 4)) || head.startsWith(QByteArray("PK\x05\x06", 4));
}

OoxmlPackage OoxmlPackage::Read(const QString& path)
{
    const QString local = LocalPath(path);
    QFile f(local);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se puede abrir el archivo %1").arg(ShownPath(path)));
    return FromBytes(f.readAll(), path);
}

OoxmlPackage OoxmlPackage::FromBytes(const QByteArray& bytes, const QString& nameForErrors)
{
    if (!LooksLikeZip(bytes))
        raiseUnreadable(nameForErrors);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to take ownership of the buffer. It reads straight from bytes, which
    // must therefore stay alive and unchanged until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        raiseUnreadable(nameForErrors);
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        // Once opened, the archive owns the source and frees it when discarded; after a failed
        // open it still has to be freed here.
        zip_source_free(source);
        raiseUnreadable(nameForErrors);
    }
    OoxmlPackage package;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            raiseUnreadable(nameForErrors);
        const QString name = QString::fromUtf8(st.name);
        // Folder entries carry no content and would otherwise become empty parts.
        if (name.endsWith(QLatin1Char('/')))
            continue;  // folder entry
        zip_file_t* file = zip_fopen_index(archive.get(), zip_uint64_t(i), 0);
        if (!file)
            raiseUnreadable(nameForErrors);
        QByteArray data;
        if (st.valid & ZIP_STAT_SIZE)
            data.reserve(qsizetype(st.size));
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            data.append(buffer, qsizetype(n));
        // Closed before the result is tested, so that the error path does not leave the entry
        // open. A negative n is a read error, 0 the normal end of the entry.
        zip_fclose(file);
        if (n < 0)
            raiseUnreadable(nameForErrors);
        package.SetPart(name.startsWith(QLatin1Char('/')) ? name.mid(1) : name, data);
    }
    // A plain ZIP opens well up to this point; this part is what tells a document package from
    // other archives.
    if (!package.HasPart(kContentTypes))
        raiseUnreadable(nameForErrors);
    return package;
}

bool OoxmlPackage::HasPart(const QString& name) const
{
    return m_parts.count(name) != 0;
}

QByteArray OoxmlPackage::Part(const QString& name) const
{
    const auto it = m_parts.find(name);
    return it == m_parts.end() ? QByteArray() : it->second;
}

// Replacing a part keeps its place in the order; a new name goes to the end. A name that occurs
// twice in an archive thus keeps its first place and its last bytes.
void OoxmlPackage::SetPart(const QString& name, const QByteArray& bytes)
{
    auto it = m_parts.find(name);
    if (it == m_parts.end()) {
        m_order.append(name);
        m_parts.emplace(name, bytes);
    } else {
        it->second = bytes;
    }
}

void OoxmlPackage::RemovePart(const QString& name)
{
    if (m_parts.erase(name))
        m_order.removeAll(name);
}

QStringList OoxmlPackage::PartNames() const
{
    return m_order;
}

QByteArray OoxmlPackage::ToBytes() const
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        zip_error_fini(&error);
        throw EInOutError(QStringLiteral("No se puede crear el paquete del documento"));
    }
    // Closing the archive gives up its reference to the source. The extra one taken here keeps the
    // written bytes readable afterwards, and targetGuard gives it back.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    struct SourceFree
    {
        zip_source_t* s;
        ~SourceFree() { zip_source_free(s); }
    } targetGuard{target};
    if (!archive)
        throw EInOutError(QStringLiteral("No se puede crear el paquete del documento"));

    QStringList order = m_order;
    if (order.removeAll(kContentTypes))
        order.prepend(kContentTypes);
    bool ok = true;
    for (const QString& name : std::as_const(order)) {
        // Must be a reference into m_parts: libzip does not copy the data and reads it at
        // zip_close, long after this pass of the loop has ended.
        const QByteArray& data = m_parts.at(name);
        zip_source_t* s = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = s ? zip_file_add(archive, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A source that was added belongs to the archive; one that could not be added is still
            // ours to free.
            if (s)
                zip_source_free(s);
            ok = false;
            break;
        }
        // A part of 1048576 bytes or more gets level 1, a smaller one level 6.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, data.size() >= kLargePart ? 1 : 6);
    }
    // zip_close does the compressing and frees the archive when it succeeds. After a failed close,
    // or when the close is skipped because a part could not be added, the archive still exists and
    // must be discarded.
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        throw EInOutError(QStringLiteral("No se puede crear el paquete del documento"));
    }

    QByteArray out;
    if (zip_source_open(target) != 0)
        throw EInOutError(QStringLiteral("No se puede crear el paquete del documento"));
    // The size is learnt by seeking to the end; the second seek goes back so that the read starts
    // at the first byte.
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    if (size > 0) {
        out.resize(qsizetype(size));
        const zip_int64_t n = zip_source_read(target, out.data(), zip_uint64_t(size));
        if (n != size) {
            zip_source_close(target);
            throw EInOutError(QStringLiteral("No se puede crear el paquete del documento"));
        }
    }
    zip_source_close(target);
    return out;
}

void OoxmlPackage::Write(const QString& path) const
{
    // Packed before the target is opened, so a failure in packing leaves an existing file as it
    // was.
    const QByteArray bytes = ToBytes();
    QSaveFile f(LocalPath(path));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo %1").arg(ShownPath(path)));
}

}  // namespace word
