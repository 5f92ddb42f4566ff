#pragma once

#include <QWidget>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace kelvo {

class AICapsuleButton;
class DSTextLabel;

// The frame of the AI review sheets: exactly `width` px wide, 18 px padding,
// 12 px between its parts, which are, top to bottom, the title after a
// "sparkles" symbol (13 px semibold), the description when there is one
// (11 px, muted), the caller's content, and the button row: "Cancel", the
// secondary button when it has a title, a flexible space and the confirm
// capsule in the accent colour.
//
// The frame changes no data: it reports the buttons through its signals.
// Escape always reports cancelled(), also while the confirm is disabled;
// Return reports confirmed() unless the confirm is disabled, wherever the
// focus is inside the frame. A disabled confirm is drawn faded and ignores
// clicks.
class AISheetScaffold final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AISheetScaffold)

public:
    AISheetScaffold(const QString &title, const std::optional<QString> &description, int width,
        QWidget *parent = nullptr);
    ~AISheetScaffold() override;

    // Takes `content` (the frame becomes its parent) and shows it between the
    // description and the buttons, in place of any earlier content.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    void setConfirmTitle(const QString &title);
    void setConfirmDisabled(bool disabled);
    bool isConfirmDisabled() const { return m_confirmDisabled; }
    // A title shows the secondary button; none hides it.
    void setSecondaryTitle(const std::optional<QString> &title);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *secondaryButton() const { return m_secondary; }
    AICapsuleButton *confirmButton() const { return m_confirm; }
    DSTextLabel *titleLabel() const { return m_title; }
    DSTextLabel *descriptionLabel() const { return m_description; } // null without a description

    static constexpr int padding = 18;
    static constexpr int spacing = 12;

Q_SIGNALS:
    void confirmed();
    void cancelled();
    void secondaryTriggered();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    DSTextLabel *m_title = nullptr;
    DSTextLabel *m_description = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_secondary = nullptr;
    AICapsuleButton *m_confirm = nullptr;
    bool m_confirmDisabled = false;
};

} // namespace kelvo
