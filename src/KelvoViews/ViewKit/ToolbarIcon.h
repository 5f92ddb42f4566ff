#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QAbstractButton>
#include <optional>

namespace kelvo {

// A plain icon-only button of the toolbar: a design-system symbol at 15 pt,
// in the accent colour while active and in the secondary text colour
// otherwise, with its label as help text and accessible name. Clicking emits
// clicked(). A soft rounded fill shows under the pointer, while pressed and
// while it has the keyboard focus from Tab. Boards use the same button at a
// smaller size and in another colour (setSymbolSize(), setColor()).
class ToolbarIcon final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolbarIcon)

public:
    ToolbarIcon(QString systemImage, const QString &label, QWidget *parent = nullptr);

    const QString &systemImage() const { return m_systemImage; }
    QString label() const { return toolTip(); }
    void setLabel(const QString &label);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    // The symbol's point size and the square button's side: 15 and 28.
    void setSymbolSize(qreal pointSize, int side);
    // The colour while not active: the secondary text colour unless set.
    void setColor(const DSDynamicColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_systemImage;
    bool m_active = false;
    qreal m_pointSize = 15;
    int m_side = 28;
    std::optional<DSDynamicColor> m_color;
    // Focus that came from the keyboard shows; focus the window handed out
    // by itself does not.
    bool m_showsFocus = false;
};

} // namespace kelvo
