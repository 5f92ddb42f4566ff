#pragma once

#include <QWidget>

class QHBoxLayout;
class QLineEdit;

namespace kelvo {

class DSSymbolView;
class KeyCapLabelView;

// The entry field at the top of a task list: a plus symbol, a borderless
// one-line field with the placeholder "New task…", the caller's trailing
// widget and the key-cap hint of the new-task shortcut, on a rounded
// translucent card with a hairline border.
//
// Pressing Return while the field has focus emits submitted(); the bar does
// nothing else: it neither checks, trims nor clears the text. Deciding what
// a blank title means, creating the task and clearing the field are the
// caller's. The key cap is a hint only: the bar installs no shortcut.
class NewTaskBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewTaskBar)

public:
    explicit NewTaskBar(QWidget *parent = nullptr);
    ~NewTaskBar() override;

    QString text() const;
    void setText(const QString &text);

    // Shown between the field and the key cap; the bar takes ownership. A
    // widget hidden by an explicit hide() stays hidden. A null widget removes
    // the current one.
    void setTrailingWidget(QWidget *widget);
    QWidget *trailingWidget() const { return m_trailing; }

    QLineEdit *lineEdit() const { return m_field; }

Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyAppearance();

    QHBoxLayout *m_layout = nullptr;
    DSSymbolView *m_plus = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_trailing = nullptr; // owned through the widget tree
    KeyCapLabelView *m_keyCap = nullptr;
};

} // namespace kelvo
