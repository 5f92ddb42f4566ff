#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QLineEdit>

namespace kelvo {

// A one-line text field without a frame or background, its text in a
// colour token (struck through on request), its placeholder muted.
class PlainLineEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainLineEdit)

public:
    explicit PlainLineEdit(QWidget *parent = nullptr);

    // Replaces the text only when it differs, so that the caret stays.
    void setTextIfChanged(const QString &text);
    void setTextColor(const DSDynamicColor &color);
    void setStrikeOut(bool strikeOut);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    DSDynamicColor m_textColor;
};

} // namespace kelvo
