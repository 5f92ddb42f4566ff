#pragma once

#include "DesignSystem/DSModalWindow.h"

namespace kelvo {

// A sheet: one content widget on the design system's raised surface
// (DSModalWindow), centred over its parent's window and modal to it. The
// sheet is as large as its content asks and follows it when the content
// grows or shrinks. The content handles its own keys (Escape, Return);
// Escape that reaches the sheet rejects it.
class DSSheet final : public DSModalWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSSheet)

public:
    // Takes ownership of `content`.
    DSSheet(QWidget *content, QWidget *parent);
    ~DSSheet() override;

    QWidget *content() const { return m_content; }

private:
    QWidget *m_content = nullptr;
};

} // namespace kelvo
