/*
 * Decides which file to open for a document, the document itself or a freshly written merged copy,
 * and hands it to ShellExecuteFileAndWait. A missing document or an Exception during the merge is
 * reported in the outcome's Message and nothing is opened.
 */
#include "platform/word/ShellExecute.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "platform/word/LinkedDocument.h"
#include "platform/word/MergeDataFile.h"

#include <QFileInfo>

TShellExecuteOutcome ShellExecuteAndWait(const QString& path, const QString& parameters, int /*showMode*/, int stepMs,
                                         const std::function<void()>& keepAlive)
{
    TShellExecuteOutcome outcome;
    const QString local = path.isEmpty() ? QString() : LocalPath(path);
    if (local.isEmpty() || !QFileInfo::exists(local)) {
        outcome.Message = QStringLiteral("No se encuentra el documento %1").arg(ShownPath(path));
        return outcome;
    }
    QString opened = local;
    // Folders pass the existence check too, but no data link is looked for in them: they are
    // opened as they are.
    const QString dataFile = QFileInfo(local).isFile() ? word::LinkedDataFile(local) : QString();
    if (!dataFile.isEmpty()) {
        try {
            // A data file with its header alone leaves nothing to merge: the document opens as
            // it is, showing its fields.
            if (!QFileInfo(dataFile).isFile() || word::ReadMergeDataFile(dataFile).size() > 1)
                opened = word::WriteMergedCopy(local);
        } catch (const Exception& e) {
            outcome.Message = e.Message();
            return outcome;
        }
    }
    return ShellExecuteFileAndWait(opened, parameters, stepMs, keepAlive);
}
