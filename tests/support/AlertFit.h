#pragma once

#include "DesignSystem/DSAlert.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWindow>
#include <algorithm>

namespace kelvo::test {

// The sizes alerts had when their windows were mapped: what the window
// manager was given. Records every alert shown while it lives.
class MappedAlertSizes final : public QObject
{
public:
    MappedAlertSizes() { qApp->installEventFilter(this); }
    ~MappedAlertSizes() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(MappedAlertSizes)

    // Invalid for an alert that was not shown.
    QSize of(const DSAlert *alert) const { return m_sizes.value(alert); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget's native window gets its Show just before it is mapped,
        // after the widget's own show event.
        if (event->type() == QEvent::Show && watched->isWindowType()) {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->windowHandle() == watched && qobject_cast<DSAlert *>(widget))
                    m_sizes.insert(widget, widget->size());
            }
        }
        return false;
    }

private:
    QHash<const QWidget *, QSize> m_sizes;
};

// Does to an alert what a window manager that ignores a resize asked for
// after mapping does: it keeps the size it mapped the window at, as far as
// the size hints the window gives (its minimum and maximum) allow.
inline void keepMappedSize(DSAlert *alert, QSize mapped)
{
    const QWindow *window = alert->windowHandle();
    alert->resize(mapped.expandedTo(window->minimumSize()).boundedTo(window->maximumSize()));
}

// Where the title and the message of an alert fall as it is now.
struct AlertTexts
{
    // One entry for each text that does not lie wholly on the card above the
    // buttons, or that its label has no room for.
    QStringList faults;
    int titleLines = 0;
    int messageLines = 0; // 0 without a message
};

inline AlertTexts alertTexts(const DSAlert &alert)
{
    AlertTexts result;
    int buttonsTop = alert.height();
    for (const QPushButton *button : alert.buttons()) {
        if (!alert.surfaceRect().contains(button->geometry()))
            result.faults << QStringLiteral("button \"%1\" off the card").arg(button->text());
        buttonsTop = std::min(buttonsTop, button->geometry().top());
    }
    for (const QLabel *label : alert.findChildren<QLabel *>()) {
        if (!label->isVisible())
            continue;
        // Where the label draws its lines: the text wrapped to the label's
        // width, aligned in it as the label aligns it (a text taller than
        // the label spills over both its edges).
        const QFontMetrics metrics(label->font());
        const QRect drawn = metrics.boundingRect(
            label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap, label->text());
        const int lines = qRound(qreal(drawn.height()) / metrics.lineSpacing());
        // A word too wide for a line gets zero-width spaces to wrap at.
        const bool isTitle = QString(label->text()).remove(QChar(0x200B)) == alert.title();
        (isTitle ? result.titleLines : result.messageLines) = lines;
        const QRect onAlert = drawn.translated(label->mapTo(&alert, QPoint(0, 0)));
        const int needed = label->heightForWidth(label->width());
        const QString where = QStringLiteral("%1 lines of \"%2\" at (%3, %4, %5×%6) in a label of %7×%8 "
                                             "that needs a height of %9, on an alert of %10×%11")
                                  .arg(lines)
                                  .arg(label->text().left(20))
                                  .arg(onAlert.x())
                                  .arg(onAlert.y())
                                  .arg(onAlert.width())
                                  .arg(onAlert.height())
                                  .arg(label->width())
                                  .arg(label->height())
                                  .arg(needed)
                                  .arg(alert.width())
                                  .arg(alert.height());
        if (!label->rect().contains(drawn) || needed > label->height()
            || !alert.surfaceRect().contains(onAlert) || onAlert.bottom() >= buttonsTop)
            result.faults << where;
    }
    return result;
}

// What is wrong with an alert for a window manager that keeps it at the size
// it mapped it with: empty when it was mapped at the size it has now, with
// every text whole on it.
inline QString mappedUnfit(const MappedAlertSizes &mapped, const DSAlert &alert)
{
    const QSize size = mapped.of(&alert);
    if (size != alert.size())
        return QStringLiteral("mapped at %1×%2, laid out for %3×%4")
            .arg(size.width())
            .arg(size.height())
            .arg(alert.width())
            .arg(alert.height());
    return alertTexts(alert).faults.join(QStringLiteral("; "));
}

} // namespace kelvo::test
