#pragma once

#include <QAbstractButton>

namespace kelvo {

// A tag as a small capsule button: "#" and the tag in 12 px medium, 10 px
// side padding, 22 px high. Selected, it is filled with the accent colour and
// its text is the accent's onAccent; otherwise it lies on the card colour with
// a hairline of the separator, its text secondary. A click emits clicked();
// the owner decides what it means and whether the chip is selected. Read by
// assistive technologies as "Add tag …" or, selected, "Remove tag …".
class AITagChip final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AITagChip)

public:
    explicit AITagChip(const QString &tag, bool selected = false, QWidget *parent = nullptr);

    const QString &tag() const { return m_tag; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessibleName();

    QString m_tag;
    bool m_selected = false;
};

} // namespace kelvo
