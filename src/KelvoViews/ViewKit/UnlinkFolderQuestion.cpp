#include "KelvoViews/ViewKit/UnlinkFolderQuestion.h"

#include "DesignSystem/DSAlert.h"

#include <QPointer>

namespace kelvo {

DSAlert *makeUnlinkFolderQuestion(
    LinkedFoldersState &state, const LinkedFolder &folder, const QString &answer, QWidget *parent)
{
    const LinkedFoldersState::UnlinkConfirmation asked = state.unlinkConfirmation(folder);
    auto *question = new DSAlert(asked.title, asked.message, parent);
    question->setObjectName(QStringLiteral("unlinkConfirmation"));
    QPushButton *unlink = question->addButton(answer, DSAlert::Role::destructive);
    question->addCancelButton();
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The folder is looked up again at the answer: the view that asked may
    // be gone by then, the state not.
    QObject::connect(question, &DSAlert::buttonClicked, &state,
        [state = QPointer<LinkedFoldersState>(&state), id = folder.refID, unlink](QPushButton *button) {
            if (button != unlink || !state)
                return;
            if (const LinkedFolder *current = state->folder(id)) {
                const LinkedFolder copy = *current;
                state->unlinkFolder(copy);
            }
        });
    return question;
}

} // namespace kelvo
