#include "KelvoViews/Shell/SettingsWindow.h"

#include "KelvoViews/Shell/ShellViewFactory.h"

#include <QVBoxLayout>

namespace kelvo {

namespace {
// The size of the window while it has no settings view to size it.
constexpr QSize kEmptySize(640, 460);
} // namespace

SettingsWindow::SettingsWindow(ShellViewFactory &views, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(windowID);
    setWindowTitle(tr("Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window follows its content's size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_content = views.makeSettingsView(this);
    if (m_content) {
        layout->addWidget(m_content);
    } else {
        auto *empty = new QWidget(this);
        empty->setFixedSize(kEmptySize);
        layout->addWidget(empty);
    }
}

} // namespace kelvo
