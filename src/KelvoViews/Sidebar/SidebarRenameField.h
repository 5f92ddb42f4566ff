#pragma once

#include <QLineEdit>

namespace kelvo {

// The one-line field a sidebar row shows in its place while its item is
// renamed. It takes the keyboard focus when shown, with the whole name
// selected and shown from its start (cut at the end), and reports the text,
// exactly as typed, when the edit ends: on Return, on Escape (which keeps
// what was typed) and whenever it loses the focus. One edit may report more
// than once; trimming and refusing blank names is the owner's work.
class SidebarRenameField final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarRenameField)

public:
    // `indent` is the row's leading indent, so the text lines up with the row.
    SidebarRenameField(const QString &name, qreal indent, QWidget *parent = nullptr);

Q_SIGNALS:
    void committed(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelvo
