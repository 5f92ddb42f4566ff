#pragma once

#include <QString>

class QPainter;
class QRectF;

namespace kelvo {

class DSAppearance;

// The bold, muted heading of a section of a task list, with the legibility
// shadow. It spans the width it is given, its text at the leading side,
// wrapping onto further lines when the title is long; 14 px of space above
// and 5 px below. The title is shown verbatim.
class SectionLabel
{
public:
    explicit SectionLabel(QString title)
        : m_title(std::move(title))
    { }

    const QString &title() const { return m_title; }
    qreal heightForWidth(qreal width) const;
    void paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const;

    static constexpr qreal topPadding = 14;
    static constexpr qreal bottomPadding = 5;

private:
    QString m_title;
};

} // namespace kelvo
