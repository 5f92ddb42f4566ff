#pragma once

#include "KelvoState/AI/AIController.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kelvo {

class AICapsuleButton;
class AIToggleList;
class AppSettings;
class Calendar;
class DSActivityIndicator;
class FlowingChips;
class GrowingTextEdit;
class WorkspaceState;

// The assistant conversation, 520 px wide: a header with a spinner while the
// assistant works; the introduction with three starter chips while the
// conversation is empty, else the transcript (the user's turns as accent
// bubbles on the right, replies with their inline Markdown on the left, a
// "Working…" row, and the proposal card with its "Changes" and "New tasks"
// toggle lists); the composer; "Close" and "Apply N Changes".
//
// A view over the workspace's AI controller: the conversation, the proposal,
// the running request and the prefill live there. The sheet sends through
// askAssistant() with the settings' AI service (nothing without one) and
// writes to the store only when the user applies ticked rows. On show it
// focuses the field and sends a waiting prefill at once. A new proposal
// ticks all its rows; applying keeps the conversation and puts a receipt
// of what was applied (the changed tasks and the new ones, each with what
// happened to it) into the transcript, after the turn it answered, for as
// long as the sheet is open. "Close" and Escape
// call closeAssistant(). Return in the field sends (Shift+Return breaks the
// line); Return elsewhere applies.
//
// The workspace and the settings must outlive the sheet; main thread only.
class AIAssistantSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIAssistantSheet)

public:
    AIAssistantSheet(WorkspaceState &workspace, AppSettings &settings, QWidget *parent = nullptr);
    ~AIAssistantSheet() override;

    // The three starter prompts; the third depends on an open note.
    static QStringList starterPrompts(bool hasOpenNote);
    // The proposal rows' detail lines, dates in `calendar`'s zone and locale.
    static QString changeSummary(const TaskActionChange &change, const Calendar &calendar);
    static QString createSummary(const TaskActionCreate &create, const Calendar &calendar);
    // "Apply 1 Change", "Apply 0 Changes".
    static QString applyTitle(qsizetype count);

    // What one press of "Apply" did: the changed tasks and the new ones,
    // each a title and a summary of what happened to it, shown after the
    // first `afterTurns` turns of the conversation.
    struct AppliedReceipt
    {
        qsizetype afterTurns = 0;
        QList<std::pair<QString, QString>> changed;
        QList<std::pair<QString, QString>> added;
    };

    QString instruction() const;
    void setInstruction(const QString &text);
    const QSet<QUuid> &selectedIDs() const { return m_selectedIDs; }
    bool canSend() const;
    bool hasProposal() const;

    // Sends the instruction when canSend() holds, emptying the field first.
    void submit();
    // Applies the ticked rows of the proposal and removes the proposal.
    void applySelected();

    // The parts, for tests and the window.
    GrowingTextEdit *field() const { return m_field; }
    QAbstractButton *sendButton() const { return m_send; }
    QPushButton *closeButton() const { return m_close; }
    AICapsuleButton *applyButton() const { return m_apply; }
    FlowingChips *starterChips() const { return m_chips; }
    QWidget *introduction() const { return m_intro; }
    QScrollArea *transcriptArea() const { return m_transcriptArea; }
    // One label per shown turn, oldest first (turns with empty text show none).
    QList<QLabel *> turnLabels() const;
    QWidget *busyRow() const { return m_busyRow; }
    DSActivityIndicator *headerSpinner() const { return m_headerSpinner; }
    QWidget *proposalCard() const { return m_card; }
    AIToggleList *changesList() const { return m_changesList; }
    AIToggleList *createsList() const { return m_createsList; }
    const QList<AppliedReceipt> &appliedReceipts() const { return m_receipts; }
    // The receipts' cards in the transcript, in the same order.
    const QList<QWidget *> &receiptCards() const { return m_receiptCards; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AIController &ai() const;
    void handleAppear();
    // Sends the question waiting to be asked, if there is one.
    void sendPrefill();
    void send(const QString &text);
    void selectAllProposalRows();
    void setSelectedIDs(const QSet<QUuid> &ids);
    void rebuildTranscript();
    void rebuildProposal();
    void updateBusy();
    void updateComposer();
    void updateApply();
    void scrollToBottomOf(QWidget *widget);

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    QSet<QUuid> m_selectedIDs;
    std::optional<QUuid> m_previewID;
    QList<AppliedReceipt> m_receipts;
    bool m_appeared = false;

    // All children of the sheet.
    DSActivityIndicator *m_headerSpinner = nullptr;
    QWidget *m_intro = nullptr;
    FlowingChips *m_chips = nullptr;
    QScrollArea *m_transcriptArea = nullptr;
    QVBoxLayout *m_transcriptLayout = nullptr;
    QList<QWidget *> m_turnRows;
    QList<QWidget *> m_receiptCards;
    QWidget *m_busyRow = nullptr;
    QWidget *m_card = nullptr;
    AIToggleList *m_changesList = nullptr;
    AIToggleList *m_createsList = nullptr;
    GrowingTextEdit *m_field = nullptr;
    QAbstractButton *m_send = nullptr;
    QPushButton *m_close = nullptr;
    AICapsuleButton *m_apply = nullptr;
};

} // namespace kelvo
