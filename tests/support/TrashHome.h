#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kelvo::test {

// A home folder of the test's own, so that what a test moves to the trash
// lands in a trash on the same disk as the folders it makes here: install()
// points HOME at the folder and XDG_DATA_HOME at its "data" folder (the trash
// is "data/Trash") for the rest of the test program.
class TrashHome
{
public:
    // False when the folders cannot be made.
    [[nodiscard]] bool install() const
    {
        if (!m_dir.isValid())
            return false;
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(filePath(QStringLiteral("data"))));
        return QDir().mkpath(filePath(QStringLiteral("data")));
    }

    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};

} // namespace kelvo::test
