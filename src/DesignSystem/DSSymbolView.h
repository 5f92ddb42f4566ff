#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QWidget>

namespace kelvo {

// One symbol (DSSymbol) in a colour token, sized by the system font at a
// point size. Decorative unless the caller gives it an accessible name.
class DSSymbolView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSSymbolView)

public:
    DSSymbolView(QString symbol, qreal pointSize, DSDynamicColor color, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    const QString &symbol() const { return m_symbol; }
    void setColor(const DSDynamicColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    DSDynamicColor m_color;
};

} // namespace kelvo
