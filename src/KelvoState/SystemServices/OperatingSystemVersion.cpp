/*
 * Reads the distribution's release text into a comparable version and builds the system
 * description.
 */
#include "KelvoState/SystemServices/OperatingSystemVersion.h"

#include <QList>
#include <QSysInfo>

namespace kelvo::OperatingSystemVersion {

SemanticVersion fromProductVersion(const QString &productVersion)
{
    qint64 values[3] = { 0, 0, 0 };
    const QList<QStringView> parts = QStringView(productVersion).split(u'.');
    for (qsizetype i = 0; i < std::min<qsizetype>(parts.size(), 3); ++i) {
        qsizetype digits = 0;
        // Eighteen digits fit into 64 bits, so the conversion cannot overflow; the check below 128
        // keeps out the non-ASCII digits that isDigit() accepts.
        while (digits < parts[i].size() && digits < 18 && parts[i][digits].isDigit()
            && parts[i][digits].unicode() < 128)
            ++digits;
        // Reading ends here and the remaining parts stay zero: "12.x.5" gives 12.0.0.
        if (digits == 0)
            break;
        values[i] = parts[i].first(digits).toLongLong();
    }
    return { values[0], values[1], values[2] };
}

SemanticVersion current()
{
    return fromProductVersion(QSysInfo::productVersion());
}

QString description()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
}

} // namespace kelvo::OperatingSystemVersion
