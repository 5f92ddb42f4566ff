#pragma once

#include <QLabel>

namespace kelvo {

// A one-line label that shows as much of its text as its width allows and
// elides the rest with "…", in the middle by default, so that both ends of a
// path stay in view. It is elided again whenever its width or font changes.
// The whole text is its tooltip and its accessible name, whatever is shown.
//
// A layout may make it as narrow as an ellipsis (minimumSizeHint()); its size
// hint asks for the whole text. text() is what is shown, fullText() the
// whole. A selectable label (setSelectable()) can be selected only while it
// shows its whole text, so that what is copied is never a shortened text.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(
        const QString &text, QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }
    void setSelectable(bool selectable);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What the label's margins take of its width.
    int padding() const;
    // The width of the whole text, in whole pixels.
    int fullWidth() const;
    void elide();

    QString m_fullText;
    Qt::TextElideMode m_mode;
    bool m_selectable = false;
};

} // namespace kelvo
