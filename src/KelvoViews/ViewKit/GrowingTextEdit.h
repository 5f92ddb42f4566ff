#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QTextEdit>

namespace kelvo {

// A plain-text field without a frame or background that grows downwards with
// its text, between `minLines` and `maxLines` lines of its font (0: no
// limit); beyond the limit its text scrolls. Paste and drop take plain text
// only. With `singleParagraph` Return and Enter insert nothing and pasted
// line breaks become spaces, so the text stays one paragraph that wraps (a
// title).
class GrowingTextEdit final : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GrowingTextEdit)

public:
    GrowingTextEdit(int minLines, int maxLines, bool singleParagraph, QWidget *parent = nullptr);

    // Replaces the text only when it differs, so that an echo of the field's
    // own edit keeps the caret and the undo history.
    void setText(const QString &text);
    QString text() const { return toPlainText(); }
    void setTextColor(const DSDynamicColor &color);
    void setStrikeOut(bool strikeOut);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int heightForText(qreal textWidth) const;
    void applyColors();

    int m_minLines;
    int m_maxLines;
    bool m_singleParagraph;
    DSDynamicColor m_textColor;
};

} // namespace kelvo
