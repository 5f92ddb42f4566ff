/*
 * Joins the two version strings, fixed at compile time by macros, into one text.
 */
#include "PersistenceKit/AppVersion.h"

#include "BuildVersion.h"

namespace kelvo {

QString bundleShortVersion()
{
    return QStringLiteral(KELVO_SHORT_VERSION);
}

QString bundleVersion()
{
    return QStringLiteral(KELVO_BUILD_NUMBER);
}

QString appVersion()
{
    return appVersionText(bundleShortVersion(), bundleVersion());
}

QString appVersionText(const QString &shortVersion, const QString &build)
{
    // When both parts are empty this test returns the empty build, so no stray brackets appear.
    if (shortVersion.isEmpty())
        return build;
    if (build.isEmpty())
        return shortVersion;
    return shortVersion + QStringLiteral(" (") + build + u')';
}

} // namespace kelvo
