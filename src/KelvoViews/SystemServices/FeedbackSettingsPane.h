#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kelvo {

class DSSymbolView;
class FeedbackClient;
class FeedbackForm;

// The "Feedback" pane of the settings window: a message, an optional reply
// address and "Send Feedback", with the outcome of the last send beside the
// button. Everything typed lives in the pane's own FeedbackForm and is lost
// when the pane is closed.
//
// The settings window makes the pane when the pane is selected and discards
// it when another one is; the client must outlive the pane's sends.
class FeedbackSettingsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackSettingsPane)

public:
    explicit FeedbackSettingsPane(FeedbackClient &client, QWidget *parent = nullptr);
    ~FeedbackSettingsPane() override;

    FeedbackForm &form() const { return *m_form; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void showMessage();
    void showState();
    void fitMessageHeight();

    FeedbackForm *m_form = nullptr; // child
    QPlainTextEdit *m_messageEdit = nullptr;
    QLineEdit *m_emailEdit = nullptr;
    QPushButton *m_sendButton = nullptr;
    QProgressBar *m_progress = nullptr;
    DSSymbolView *m_sentSymbol = nullptr;
    DSSymbolView *m_failedSymbol = nullptr;
    QLabel *m_statusLabel = nullptr;
};

} // namespace kelvo
