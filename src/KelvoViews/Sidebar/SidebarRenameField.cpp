#include "KelvoViews/Sidebar/SidebarRenameField.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"

#include <QKeyEvent>
#include <QPainter>
#include <cmath>

namespace kelvo {

namespace {
const DSAppearance dark(DSAppearance::Scheme::Dark);
} // namespace

SidebarRenameField::SidebarRenameField(const QString &name, qreal indent, QWidget *parent)
    : QLineEdit(name, parent)
{
    setFrame(false);
    setFont(DSFont::rowLabel());
    setPlaceholderText(tr("Name"));
    setTextMargins(int(std::lround(indent)) + 10 - 2, 7, 10 - 2, 7); // the line edit keeps 2 px itself
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, DSColor::sidebarText().resolve(dark));
    colors.setColor(QPalette::PlaceholderText, DSColor::sidebarTextSecondary().resolve(dark));
    setPalette(colors);
    connect(this, &QLineEdit::returnPressed, this, [this] { Q_EMIT committed(text()); });
}

void SidebarRenameField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    // At once: keys typed straight after the command that showed the field
    // may already be on their way, and must not go to the widget that had
    // the keyboard before.
    setFocus(Qt::OtherFocusReason);
    // All of it, the caret at the start: selectAll() would put the caret at
    // the end and scroll a long name to its end.
    setSelection(int(text().size()), -int(text().size()));
}

void SidebarRenameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    Q_EMIT committed(text());
}

void SidebarRenameField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT committed(text());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SidebarRenameField::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DSColor::sidebarField().resolve(dark));
        painter.drawRoundedRect(QRectF(rect()), DSRadius::row, DSRadius::row);
    }
    QLineEdit::paintEvent(event);
}

} // namespace kelvo
