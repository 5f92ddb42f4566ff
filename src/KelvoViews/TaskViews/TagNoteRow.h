#pragma once

#include <QString>

class QPainter;
class QRectF;

namespace kelvo {

class DSAppearance;

// One tagged note or file on a tag's board: the document symbol, the title
// ("Untitled" when empty) and, under it when given, its location (the
// note's notebooks or the file's linked folder) in a muted caption, on a
// rounded card with a hairline border. A painted value; the board's list
// draws it and decides what a click opens.
class TagNoteRow
{
public:
    TagNoteRow(QString title, QString location);

    const QString &title() const { return m_title; }
    const QString &location() const { return m_location; }
    qreal height() const;
    void paint(QPainter *painter, const QRectF &card, const DSAppearance &appearance, bool hovered) const;

    static constexpr qreal horizontalPadding = 12;
    static constexpr qreal verticalPadding = 10;
    static constexpr qreal spacing = 9;
    static constexpr qreal symbolPoints = 13;
    static constexpr qreal lineSpacing = 2;

private:
    QString m_title;
    QString m_location;
};

} // namespace kelvo
