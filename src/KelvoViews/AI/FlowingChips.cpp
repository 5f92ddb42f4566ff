/*
 * Builds one chip button for each suggestion inside a wrapping layout and forwards a chip's click
 * as tapped() with its text.
 */
#include "KelvoViews/AI/FlowingChips.h"

#include "KelvoViews/AI/AICapsuleButton.h"
#include "KelvoViews/AI/FlowLayout.h"

namespace kelvo {

FlowingChips::FlowingChips(const QStringList &suggestions, QWidget *parent)
    : QWidget(parent)
    , m_suggestions(suggestions)
{
    auto *layout = new FlowLayout(spacing, this);
    for (const QString &suggestion : suggestions) {
        auto *chip = new AICapsuleButton(AICapsuleButton::Style::suggestion, suggestion, this);
        // The lambda holds its own copy of the text, because the loop's reference does not outlive
        // the constructor.
        connect(chip, &QAbstractButton::clicked, this, [this, suggestion] { Q_EMIT tapped(suggestion); });
        layout->addWidget(chip);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A narrower widget wraps into more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QList<AICapsuleButton *> FlowingChips::chips() const
{
    return findChildren<AICapsuleButton *>(Qt::FindDirectChildrenOnly);
}

} // namespace kelvo
