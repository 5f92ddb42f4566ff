#pragma once

#include "KelvoViews/TaskViews/Detail/HoverRow.h"

namespace kelvo {

class DSSymbolView;
class DetailSymbolButton;

// A planning row of the task detail panel: a symbol (13 px, in a 16 px
// column), the row's control, and at the trailing edge a "Clear" control
// that is there only while the row is active and clearable, shown while the
// row is hovered; when it goes while it has the keyboard, the first control
// of the row's content that takes Tab gets it. The symbol is in the accent's text colour while the row is
// active, muted otherwise. Padding 9 px above and below, 6 px at the sides.
class DetailIconRow final : public HoverRow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailIconRow)

public:
    // Takes `content` into the row.
    DetailIconRow(const QString &icon, QWidget *content, QWidget *parent = nullptr);

    void setIcon(const QString &icon);
    QString icon() const;
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Whether the row has a clear action at all.
    void setClearable(bool clearable);
    // The Clear control, or null while the row offers none.
    DetailSymbolButton *clearButton() const;

Q_SIGNALS:
    void clearClicked();

private:
    void updateClear();
    // The first control of the content that takes Tab; null when none does.
    QWidget *contentControl() const;

    QWidget *m_content = nullptr; // child
    DSSymbolView *m_icon = nullptr;
    DetailSymbolButton *m_clear = nullptr;
    bool m_active = false;
    bool m_clearable = false;
};

} // namespace kelvo
