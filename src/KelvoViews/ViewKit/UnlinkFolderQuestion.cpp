#include "KelvoViews/ViewKit/UnlinkFolderQuestion.h"

#include "DesignSystem/DSAlert.h"

#include <QPointer>

namespace kelvo {

DSAlert *makeUnlinkFolderQuestion(
    LinkedFoldersState &state, const LinkedFolder &folder, const QString &answer, QWidget *parent)
{
    auto asked = std::make_shared<LinkedFoldersState::UnlinkConfirmation>(state.unlinkConfirmation(folder));
    auto *question = new DSAlert(asked->title, asked->message, parent);
    question->setObjectName(QStringLiteral("unlinkConfirmation"));
    QPushButton *unlink = question->addButton(answer, DSAlert::Role::destructive);
    QPushButton *cancel = question->addCancelButton();
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The folder is looked up again at the answer: the view that asked may
    // be gone by then, the state not. The answer stands for the tasks the
    // question named; when others would go now, the question is asked again
    // with them, Cancel its default.
    QObject::connect(question, &DSAlert::buttonClicked, &state,
        [state = QPointer<LinkedFoldersState>(&state), id = folder.refID, asked, question, unlink, cancel](
            QPushButton *button) {
            if (button != unlink || !state)
                return;
            std::optional<LinkedFoldersState::UnlinkConfirmation> again = state->unlinkFolder(id, *asked);
            if (!again)
                return;
            *asked = std::move(*again);
            question->setTitle(asked->title);
            question->setMessage(asked->message);
            question->setDefaultButton(cancel);
            question->askAgain();
        });
    return question;
}

} // namespace kelvo
