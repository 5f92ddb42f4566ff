#pragma once

#include "DesignSystem/TaskCardData.h"

#include <QCoreApplication>
#include <QRectF>
#include <QStringList>
#include <memory>

class QPainter;

namespace kelvo {

class DSAccent;
class DSAppearance;

enum class TaskCardStyle {
    Row, // a task list: completion button, title and meta line, trailing group, optional star
    Compact, // the week board: title row with both buttons, every secondary datum in one meta line
};

// The painted card that shows one task: the layout, the surface rules
// (selection, hover, done), hit-testing of its two buttons and the texts
// assistive technologies read. TaskCardRow and TaskCardCompact fix the style;
// the card views and TaskCardDelegate paint them. Plain value, main thread.
class TaskCard
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::TaskCard)

public:
    TaskCardData data;
    // 0 when the pointer is away, 1 over the card; the views animate it.
    qreal hoverProgress = 0;

    TaskCardStyle style() const { return m_style; }

    enum class Role { Detail, ListName, Steps, Reminder, Note, Attachment, Repeat, Microsoft, Badge };
    struct Item
    {
        Role role;
        QRectF rect;
        QString text; // the text as drawn (cut at its end when short of room)
        QString symbol; // empty for texts and the badge
        qreal pointSize = 0;
        QString accessibleLabel;
        QString toolTip;
    };

    struct Layout
    {
        QSizeF size;
        QRectF toggle;
        std::optional<QRectF> star;
        QRectF title; // the title's text block
        int titleLines = 0; // lines shown
        bool titleTruncated = false; // cut at the end of the last shown line
        std::shared_ptr<QTextLayout> titleText; // lines at positions relative to title.topLeft()
        std::shared_ptr<QTextLayout> titleTail; // the cut last line, when truncated
        QList<Item> meta; // the meta line, in order; empty when there is none
        QList<Item> trailing; // the row's trailing group, in order
    };
    // Below minimumWidth() a row's trailing group and meta line have given
    // way completely and only the title column narrows further.
    Layout layout(qreal width) const;
    qreal heightForWidth(qreal width) const;
    // The least width at which the title keeps a readable column beside the
    // buttons; narrower cards still lay out, with the title squeezed.
    qreal minimumWidth() const;

    void paint(
        QPainter *painter, const QRectF &rect, const DSAppearance &appearance, const DSAccent &accent) const;
    void paint(QPainter *painter, const QRectF &rect, const Layout &layout, const DSAppearance &appearance,
        const DSAccent &accent) const;

    enum class Hit { None, Toggle, Star };
    // `pos` relative to the card's top-left corner.
    Hit hitTest(const Layout &layout, const QPointF &pos) const;
    QString toolTipAt(const Layout &layout, const QPointF &pos) const;
    // The target of the link (a styled run with an anchor) under `pos` in
    // the title, relative to the card's top-left corner; empty when none.
    QString linkAt(const Layout &layout, const QPointF &pos) const;

    // The surface: the fill (selection tint, or the card colour at the
    // opacity of the done and hover rules) and the inner border.
    QColor fillColor(const DSAppearance &appearance, const DSAccent &accent) const;
    QColor borderColor(const DSAppearance &appearance, const DSAccent &accent) const;
    qreal borderWidth() const { return data.isSelected ? 1.0 : 0.5; }
    // The card colour's opacity when not selected: 0.55 done, else 0.86 to
    // 1.0 as hoverProgress goes from 0 to 1.
    qreal fillOpacity() const;

    QString toggleSymbol() const;
    QString toggleAccessibleLabel() const;
    QString toggleAccessibleValue() const;
    QString starSymbol() const;
    QString starAccessibleLabel() const;
    // One text for the whole card where it is one item of a list view: the
    // title, the completion state and the meta labels.
    QString accessibleSummary() const;
    // The labels of every meta datum, also those a narrow card leaves out.
    QStringList metaAccessibleLabels() const;

protected:
    TaskCard(TaskCardData data, TaskCardStyle style);

private:
    Layout layoutRow(qreal width) const;
    Layout layoutCompact(qreal width) const;
    QFont titleFont() const;
    // The title column's width that everything else yields to first.
    qreal readableTitleWidth() const;

    TaskCardStyle m_style;
};

} // namespace kelvo
