/*
 * Lays out the sync status and a gear button in one line and paints a faint hairline along the top
 * edge. The status is read once from the monitor and then follows its signal, while a click on the
 * gear runs the callback given at construction.
 */
#include "KelvoViews/Sidebar/SidebarFooter.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSSymbol.h"
#include "KelvoState/Common/ShellShortcuts.h"
#include "KelvoViews/Sidebar/SyncStatusIndicator.h"
#include "PersistenceKit/SyncMonitor.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

namespace kelvo {

namespace {

// The colours here are resolved against this, so the footer does not follow the application's
// appearance.
const DSAppearance dark(DSAppearance::Scheme::Dark);

// The gear: a bare symbol whose whole box is the button.
class SettingsButton final : public QAbstractButton
{
public:
    explicit SettingsButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        // Rounded up, so a fractional box is not cut: 16.2 would give 17. The 13 must match the
        // size painted below.
        const int side = int(std::ceil(DSSymbol::boxSize(13)));
        setFixedSize(side, side);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Inherited from the footer, whose constructor sets this role to the secondary text
        // colour; a press switches to the primary one.
        QColor color = palette().color(QPalette::WindowText);
        if (isDown())
            color = DSColor::sidebarText().resolve(dark);
        DSSymbol::paint(&painter, QRectF(rect()), QStringLiteral("gearshape"), 13, color);
    }
};

} // namespace

SidebarFooter::SidebarFooter(SyncMonitor *monitor, std::function<void()> openSettings, QWidget *parent)
    : QWidget(parent)
    , m_indicator(new SyncStatusIndicator(tr("On this computer"), this))
    , m_settingsButton(new SettingsButton(this))
{
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, DSColor::sidebarTextSecondary().resolve(dark));
    setPalette(colors);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 9, 10, 0);
    row->setSpacing(9);
    row->addWidget(m_indicator, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_settingsButton, 0, Qt::AlignVCenter);

    const QString settingsText = tr("Settings");
    m_settingsButton->setAccessibleName(settingsText);
    m_settingsButton->setToolTip(tr("Settings (%1)").arg(ShellShortcuts::settings().toString(QKeySequence::NativeText)));
    // The member is a plain QWidget because the button's class is local to this file; the cast
    // holds since the constructor always puts a SettingsButton there.
    connect(static_cast<QAbstractButton *>(m_settingsButton), &QAbstractButton::clicked, this,
        [openSettings = std::move(openSettings)] {
            if (openSettings)
                openSettings();
        });

    if (monitor) {
        // The signal reports only later changes, so the present status is fetched first. Without a
        // monitor the indicator stays as constructed.
        m_indicator->setStatus(monitor->status());
        connect(monitor, &SyncMonitor::statusChanged, m_indicator, &SyncStatusIndicator::setStatus);
    }
}

void SidebarFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor hairline = DSColor::sidebarTextSecondary().resolve(dark);
    // A quarter of the colour's own opacity: 0.6 would become 0.15.
    hairline.setAlphaF(hairline.alphaF() * 0.25f);
    painter.fillRect(QRectF(0, 0, width(), 0.5), hairline);
}

} // namespace kelvo
