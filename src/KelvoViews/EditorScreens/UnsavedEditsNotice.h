#pragma once

#include <QWidget>

class QPushButton;

namespace kelvo {

class DSTextLabel;

// The line a file's page shows above its editor while a question about the
// edits waits for an answer (the alert closed unanswered, or not turned to
// yet): that they are not saved and why, with "Choose…" to bring the
// question back. It sits in the page and takes no keyboard by itself; its
// button is reached with Tab like any other control. The card is drawn in
// the widget's contents rectangle (its contents margins place it). Main
// thread only.
class UnsavedEditsNotice final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnsavedEditsNotice)

public:
    explicit UnsavedEditsNotice(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    QPushButton *chooseButton() const { return m_choose; }

Q_SIGNALS:
    // The user wants the question back.
    void chooseRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DSTextLabel *m_text = nullptr; // child
    QPushButton *m_choose = nullptr; // child
};

} // namespace kelvo
