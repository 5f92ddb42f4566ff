#pragma once

#include <QVariantAnimation>
#include <QWidget>

class QHBoxLayout;

namespace kelvo {

// A row of the task detail panel that shows a soft highlight while the
// pointer is over it: a rounded rectangle (radius 6) over the whole row in
// the primary text colour at 0.045, faded in and out over 0.12 s (at once
// when motion is reduced). Its items sit in a horizontal layout, centred
// vertically; the caller sets the padding and the spacing. hoverChanged()
// tells the row's own controls (a clear or delete button that shows only
// while hovered) how far the fade has come.
class HoverRow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoverRow)

public:
    explicit HoverRow(QWidget *parent = nullptr);
    ~HoverRow() override;

    QHBoxLayout *items() const { return m_items; }
    bool isHovering() const { return m_hovering; }
    // 0 when not hovered, 1 when hovered, in between while fading.
    qreal hoverProgress() const { return m_progress; }

    static constexpr int fadeMs = 120;
    static constexpr qreal highlightOpacity = 0.045;

Q_SIGNALS:
    void hoverChanged(qreal progress);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovering(bool hovering);

    QHBoxLayout *m_items = nullptr;
    bool m_hovering = false;
    qreal m_progress = 0;
    QVariantAnimation m_fade;
};

} // namespace kelvo
