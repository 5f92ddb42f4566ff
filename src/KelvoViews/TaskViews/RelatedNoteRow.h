#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace kelvo {

class DSAppearance;

// A note related to the tasks of My Day, as the task board lists it under
// "Related notes": a plain button of the document symbol (13 px) and the
// note's title (shown as it is), 8 px apart, in the secondary text colour
// with the legibility shadow, padded 8 px at the sides and 6 px above and
// below. It is as wide as its content, and that padded rectangle takes the
// click (the board opens the note). A painted value; the list's delegate
// draws it.
class RelatedNoteRow
{
public:
    explicit RelatedNoteRow(QString title)
        : m_title(std::move(title))
    { }

    const QString &title() const { return m_title; }

    qreal height() const;
    // The padded button within a row of `rect`: leading, as wide as the
    // content (never wider than the row), centred vertically.
    QRectF buttonRect(const QRectF &rect) const;
    void paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const;

    static constexpr qreal horizontalPadding = 8;
    static constexpr qreal verticalPadding = 6;
    static constexpr qreal spacing = 8;
    static constexpr qreal symbolPoints = 13;

private:
    QString m_title;
};

} // namespace kelvo
