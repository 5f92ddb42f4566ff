#pragma once

#include <QAbstractButton>

namespace kelvo {

class WorkspaceState;

// The toolbar's accent pill with a plus and a small chevron; a click opens
// the new-item menu (NewItemMenu) below it. The workspace must outlive it.
class NewItemButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewItemButton)

public:
    explicit NewItemButton(WorkspaceState &workspace, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showMenu();

    WorkspaceState &m_workspace;
};

} // namespace kelvo
