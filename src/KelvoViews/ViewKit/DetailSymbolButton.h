#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QAbstractButton>

namespace kelvo {

// A plain button that shows only a symbol (DSSymbol) in a colour token; its
// text is its accessible name. An opacity below 1 fades it (a row's clear
// or delete control that shows only while the row is hovered); at 0 it
// still keeps its place and stays clickable, as the row's hover brings it
// back the moment the pointer is over it.
class DetailSymbolButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailSymbolButton)

public:
    DetailSymbolButton(const QString &symbol, qreal pointSize, DSDynamicColor color, const QString &label,
        QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    const QString &symbol() const { return m_symbol; }
    void setColor(const DSDynamicColor &color);
    void setLabel(const QString &label);
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    DSDynamicColor m_color;
    qreal m_opacity = 1;
};

} // namespace kelvo
