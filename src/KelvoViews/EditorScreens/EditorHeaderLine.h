#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QFont>
#include <QWidget>
#include <optional>

namespace kelvo {

// One line of an editor page's header: an optional symbol, then a text cut
// at its end when the line is too narrow, in one font. The colour is a
// token, or the accent's text colour of the page (the accent is read from
// the widget tree, so it follows the settings). Read by assistive
// technologies as static text.
class EditorHeaderLine final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorHeaderLine)

public:
    // No colour: the accent's text colour.
    EditorHeaderLine(QString symbol, QFont font, std::optional<DSDynamicColor> color, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal symbolSide() const;

    QString m_symbol;
    QFont m_font;
    std::optional<DSDynamicColor> m_color;
    QString m_text;
};

} // namespace kelvo
