#include "KelvoState/Sidebar/LinkUpdateTexts.h"

#include <QFileInfo>

namespace kelvo {

QString LinkUpdateTexts::title(qsizetype fileCount)
{
    // The program ships no translations, so Qt's plural forms (%n) would keep
    // "file(s)"; the two English forms are chosen here.
    return fileCount == 1 ? tr("Update links in 1 file?") : tr("Update links in %1 files?").arg(fileCount);
}

QString LinkUpdateTexts::message(const QString &sourcePath, const QStringList &linkingFilePaths)
{
    QStringList names;
    for (qsizetype index = 0; index < std::min(listedFiles, linkingFilePaths.size()); ++index)
        names.append(QFileInfo(linkingFilePaths[index]).fileName());
    QString text = QStringLiteral("Links pointing at “") + QFileInfo(sourcePath).fileName()
        + QStringLiteral("” exist in: ") + names.join(QStringLiteral(", "));
    if (linkingFilePaths.size() > listedFiles)
        text += QStringLiteral(" …");
    return text;
}

} // namespace kelvo
