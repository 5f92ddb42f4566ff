#pragma once

#include <QHash>
#include <QWidget>
#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace kelvo {

class SidebarFooter;
class SidebarPresenter;
struct SidebarEntry;
struct ViewEnvironment;

// The sidebar panel: dark in both appearances, rounded, with a soft shadow;
// an empty band at the top (under the title bar), the scrolling column of
// SidebarPresenter's entries, and the footer with the sync status and the
// settings button.
//
// Lines keep their widgets by identity: after a change the view updates the
// widget of every entry whose key and kind it already shows, makes widgets
// only for new lines and deletes those of lines that went. A save elsewhere
// therefore neither rebuilds the column nor resets hover, nor takes the
// focus from a rename field; a row whose entry is unchanged is not touched.
//
// Made by the shell each time the sidebar is shown; the environment's state
// objects must outlive it. Main thread only.
class SidebarView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarView)

public:
    explicit SidebarView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~SidebarView() override;

    SidebarPresenter &presenter() const { return *m_presenter; }
    // The widget that shows the line with this key, or null.
    QWidget *lineWidget(const QString &key) const { return m_lines.value(key).widget; }
    SidebarFooter *footer() const { return m_footer; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line
    {
        QWidget *widget = nullptr;
        int kind = -1; // the SidebarEntry::Kind it was made for
    };

    void reconcile();
    QWidget *makeLine(const SidebarEntry &entry);
    void updateLine(QWidget *line, const SidebarEntry &entry);
    void runWithEntry(const QString &key, const std::function<void(const SidebarEntry &)> &action);
    void showIconPicker(const QUuid &recordID);

    std::unique_ptr<SidebarPresenter> m_presenter;
    QScrollArea *m_scroll = nullptr; // child
    QWidget *m_column = nullptr; // owned by m_scroll
    QVBoxLayout *m_columnLayout = nullptr;
    SidebarFooter *m_footer = nullptr; // child
    QHash<QString, Line> m_lines; // widgets: children of m_column
};

} // namespace kelvo
