#pragma once

#include "PersistenceKit/SyncMonitor.h"

#include <QCoreApplication>
#include <QString>

namespace kelvo {

// How the sidebar footer shows a sync status: the icon and word of the
// indicator (also its accessible name and the popover's title), the detail
// sentence (its tooltip and the popover's message) and whether it is an error.
struct SyncStatusPresentation
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::SyncStatusPresentation)

public:
    QString icon;
    QString word;
    QString detail;
    bool isError = false;

    // `localOnlyLabel` is the word for a store kept on this computer only.
    static SyncStatusPresentation of(const SyncMonitor::Status &status, const QString &localOnlyLabel);
    // The indicator's accessibility hint.
    static QString accessibilityHint() { return tr("Shows sync details"); }
};

} // namespace kelvo
