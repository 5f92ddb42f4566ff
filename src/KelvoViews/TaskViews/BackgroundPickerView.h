#pragma once

#include "KelvoState/Common/TaskScope.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QFileDialog;
class QLabel;

namespace kelvo {

class DSAlert;
class BackgroundPhoto;
class BackgroundSwatchButton;
class ModelContext;
class TaskList;
class ViewBackground;
template<typename T>
class LiveQuery;

// The content of the toolbar's "Background" popover for one task view: the
// default swatch and the six built-in colours, the ten built-in images and a
// tile for an own photo. A click stores the choice at once
// (BackgroundChoice::select); the popover stays open and the ring moves to
// the new choice as the store changes. The own-photo tile closes the popover
// and opens a file dialog on the main window; the chosen image is imported
// and selected, or a message box says why it was refused.
//
// `context` must outlive the picker and its file dialog. Main thread only.
class BackgroundPickerView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundPickerView)

public:
    BackgroundPickerView(const TaskScope &scope, ModelContext &context, QWidget *parent = nullptr);
    ~BackgroundPickerView() override;

    const TaskScope &scope() const { return m_scope; }
    // The scope's list; null for other scopes and for a list that is gone.
    TaskList *currentList() const;
    std::optional<QString> currentBackgroundID() const;
    void select(const std::optional<QString> &id);

    // The swatches and tiles in order (default, colours, images, own photo),
    // and the title, for tests.
    QList<BackgroundSwatchButton *> swatches() const { return m_swatches; }
    QString title() const;
    // The open file dialog of the own-photo tile and the last refusal shown;
    // null when none is open.
    QFileDialog *photoImporter() const;
    DSAlert *importMessage() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void update();
    void applyColors();
    void showPhotoImporter();

    TaskScope m_scope;
    ModelContext &m_context;
    std::unique_ptr<LiveQuery<TaskList>> m_lists;
    std::unique_ptr<LiveQuery<ViewBackground>> m_viewBackgrounds;
    std::unique_ptr<LiveQuery<BackgroundPhoto>> m_photos;
    QLabel *m_title = nullptr;
    QList<QLabel *> m_sectionLabels;
    QList<BackgroundSwatchButton *> m_swatches;
    BackgroundSwatchButton *m_ownPhoto = nullptr;
    // Children of the main window: they outlive the popover.
    QPointer<QFileDialog> m_importer;
    QPointer<DSAlert> m_message;
};

} // namespace kelvo
