#pragma once

#include <QSizeF>
#include <QString>

class QPainter;
class QPointF;

namespace kelvo {

class DSAppearance;

// A keyboard-shortcut text ("Ctrl+N") on one small key-shaped plate. The text
// is shown verbatim, as one run.
class KeyCapLabel
{
public:
    explicit KeyCapLabel(QString shortcut)
        : m_shortcut(std::move(shortcut))
    { }

    const QString &shortcut() const { return m_shortcut; }
    // The padded text: 5 px on the sides, 1 px above and below.
    QSizeF size() const;
    void paint(QPainter *painter, const QPointF &topLeft, const DSAppearance &appearance) const;

private:
    QString m_shortcut;
};

} // namespace kelvo
