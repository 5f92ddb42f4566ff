#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <optional>

namespace kelvo {

// Lays its items out left to right in rows that wrap when the width is used
// up, each item at its size hint and anchored at its top-left corner, so the
// items of a row line up at their tops. `spacing` is the gap between
// neighbours in a row and between rows.
//
// The first item of a row never wraps, even when it is wider than the width
// (it overflows); an item that ends exactly at the width stays in its row.
class FlowLayout final : public QLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlowLayout)

public:
    struct Arrangement
    {
        QSizeF size;
        QList<QPointF> positions; // one per item, in item order
    };

    // The placement of items of `sizes` for a proposed width (none: one row
    // of unlimited width). The width reported is the proposed width whenever
    // there is one; without one it is the row's extent including one trailing
    // `spacing`. The height is that of all rows.
    static Arrangement arrange(std::optional<qreal> proposedWidth, const QList<QSizeF> &sizes, qreal spacing);

    explicit FlowLayout(qreal spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    qreal flowSpacing() const { return m_spacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSizeF> itemSizes() const;

    qreal m_spacing;
    QList<QLayoutItem *> m_items; // owned
};

} // namespace kelvo
