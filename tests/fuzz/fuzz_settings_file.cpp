// A settings file as found on disk: every section and key read back, one key changed.
#include "platform/system/IniFile.h"
#include "platform/values/Exception.h"
#include "platform/values/StringList.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps fuzzers running side by side from overwriting each other's file; within
    // a process the one path is reused.
    static const QString path = QDir::temp().filePath(QStringLiteral("zb-fuzz-%1.ini").arg(getpid()));
    {
        // The inner block closes the file, and so flushes it, before TIniFile opens the same path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        // Truncate above drops the previous input, so a shorter one leaves no old tail.
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        TIniFile ini(path);
        TStringList sections;
        ini.ReadSections(sections);
        for (int s = 0; s < sections.Count(); ++s) {
            TStringList keys;
            ini.ReadSection(sections[s], keys);
            for (int k = 0; k < keys.Count(); ++k)
                (void)ini.ReadInteger(sections[s], keys[k], 0);
            TStringList values;
            ini.ReadSectionValues(sections[s], values);
        }
        // Writing the key first gives DeleteKey something to remove even when the input had no
        // such section.
        ini.WriteString(QStringLiteral("MONTO0"), QStringLiteral("unidad"), QStringLiteral("PESO"));
        ini.DeleteKey(QStringLiteral("MONTO0"), QStringLiteral("unidad"));
    } catch (const Exception&) {
    }
    return 0;
}
