/*
 * Arranges heading, optional description, swappable content and button row for a review sheet, and
 * turns clicks and keys into three signals. Clicks on the confirm button and Return go through the
 * same m_confirmDisabled check, so both ways agree. The button row stays the layout's last item,
 * which setContent() relies on.
 */
#include "KelvoViews/AI/AISheetScaffold.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbolView.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoViews/AI/AICapsuleButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

AISheetScaffold::AISheetScaffold(
    const QString &title, const std::optional<QString> &description, int width, QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(width);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(spacing);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(5);
    heading->addWidget(new DSSymbolView(QStringLiteral("sparkles"), 13, DSColor::textPrimary(), this));
    m_title = new DSTextLabel(title, DSFont::system(13, QFont::DemiBold), DSColor::textPrimary(), this);
    heading->addWidget(m_title, 1);
    m_layout->addLayout(heading);

    if (description) {
        m_description = new DSTextLabel(*description, DSFont::caption(), DSColor::textSecondary(), this);
        m_description->setWordWrap(true);
        m_layout->addWidget(m_description);
    }

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(tr("Cancel"), this);
    // Inside a QDialog an auto-default button could be pressed by Return, which here belongs to
    // the confirm.
    m_cancel->setAutoDefault(false);
    m_cancel->setToolTip(QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText));
    connect(m_cancel, &QPushButton::clicked, this, &AISheetScaffold::cancelled);
    buttons->addWidget(m_cancel);
    m_secondary = new QPushButton(this);
    m_secondary->setAutoDefault(false);
    m_secondary->hide();
    connect(m_secondary, &QPushButton::clicked, this, &AISheetScaffold::secondaryTriggered);
    buttons->addWidget(m_secondary);
    buttons->addStretch(1);
    m_confirm = new AICapsuleButton(AICapsuleButton::Style::confirm, QString(), this);
    connect(m_confirm, &QAbstractButton::clicked, this, [this] {
        if (!m_confirmDisabled)
            Q_EMIT confirmed();
    });
    buttons->addWidget(m_confirm);
    m_layout->addLayout(buttons);
}

AISheetScaffold::~AISheetScaffold() = default;

void AISheetScaffold::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // Deleted at once, so this must not be called from a signal the old content is emitting. Its
    // layout item goes with it.
    delete m_content;
    m_content = content;
    if (!content)
        return;
    // Reparenting hides a widget, hence the show() below. With a description the layout holds
    // three items by now and the content goes in at index 2, without one at index 1.
    content->setParent(this);
    // Between the heading (and description) and the button row.
    m_layout->insertWidget(m_layout->count() - 1, content);
    content->show();
}

void AISheetScaffold::setConfirmTitle(const QString &title)
{
    m_confirm->setText(title);
    m_confirm->setAccessibleName(title);
    // Asks the layout to read the capsule's size hint again for the new title.
    m_confirm->updateGeometry();
}

void AISheetScaffold::setConfirmDisabled(bool disabled)
{
    m_confirmDisabled = disabled;
    m_confirm->setEnabled(!disabled);
}

void AISheetScaffold::setSecondaryTitle(const std::optional<QString> &title)
{
    m_secondary->setText(title.value_or(QString()));
    m_secondary->setVisible(title.has_value());
}

void AISheetScaffold::keyPressEvent(QKeyEvent *event)
{
    // Combinations such as Ctrl+Return are passed on; the keypad flag is let through because the
    // keypad's Enter carries it.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        Q_EMIT cancelled();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted even while the confirm is disabled, so that Return does not go on to a parent
        // widget.
        event->accept();
        if (!m_confirmDisabled)
            Q_EMIT confirmed();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace kelvo
