#pragma once

#include <QString>
#include <QWidget>

namespace kelvo {

// A symbol in the accent colour of wherever it is placed.
class AIAccentSymbol final : public QWidget
{
public:
    AIAccentSymbol(QString symbol, qreal pointSize, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
};

} // namespace kelvo
