#pragma once

#include <QSizeF>
#include <QString>

class QPainter;
class QPointF;

namespace kelvo {

class DSAppearance;

// A word in a thin capsule outline, with no fill: whatever lies behind the
// badge shows through. The text is shown verbatim.
class DSBadge
{
public:
    explicit DSBadge(QString text)
        : m_text(std::move(text))
    { }

    const QString &text() const { return m_text; }
    // The padded text: 7 px on the sides, 1 px above and below.
    QSizeF size() const;
    void paint(QPainter *painter, const QPointF &topLeft, const DSAppearance &appearance) const;

private:
    QString m_text;
};

} // namespace kelvo
