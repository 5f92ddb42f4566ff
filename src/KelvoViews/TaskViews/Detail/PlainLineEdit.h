#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QLineEdit>

namespace kelvo {

// A one-line text field without a frame or background, its text in a
// colour token (struck through on request), its placeholder muted. While
// the user is not editing it, a text longer than the field shows its start,
// cut at the end: a text it is given puts the caret at the start, and so
// does leaving it (other than for another window or a menu, after which
// the caret stays where the user left it).
class PlainLineEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainLineEdit)

public:
    explicit PlainLineEdit(QWidget *parent = nullptr);

    // Replaces the text only when it differs, so that the caret stays; a
    // new text shows from its start unless the user is editing the field.
    void setTextIfChanged(const QString &text);
    void setTextColor(const DSDynamicColor &color);
    void setStrikeOut(bool strikeOut);

protected:
    void changeEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyColors();

    DSDynamicColor m_textColor;
};

} // namespace kelvo
