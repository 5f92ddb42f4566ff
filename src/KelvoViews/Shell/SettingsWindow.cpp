#include "KelvoViews/Shell/SettingsWindow.h"

#include "KelvoViews/Shell/ShellViewFactory.h"

#include <QKeyEvent>
#include <QShortcut>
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
    // The desktop's close keys: QKeySequence::Close is Ctrl+W alone on
    // Linux, and Ctrl+F4 closes a window's document there as well. One
    // shortcut for all of them: two for one key would cancel each other out.
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    if (const QKeySequence ctrlF4(Qt::CTRL | Qt::Key_F4); !closeKeys.contains(ctrlF4))
        closeKeys.append(ctrlF4);
    auto *close = new QShortcut(this);
    close->setKeys(closeKeys);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    // The keyboard as it was before this window takes it.
    if (!m_focusReturn && !event->spontaneous())
        m_focusReturn.emplace();
    QWidget::showEvent(event);
}

void SettingsWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_focusReturn)
        return;
    const DSFocusReturn focusReturn = *m_focusReturn;
    m_focusReturn.reset();
    if (focusReturn.window() != this)
        focusReturn.restore();
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kelvo
