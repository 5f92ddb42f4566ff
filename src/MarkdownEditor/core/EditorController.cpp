/*
 * Passes commands on to the editor that is attached at the moment; without one, the forwarded
 * commands do nothing. attach() stores the target along with a QObject whose destruction is
 * announced through editorChanged, and each command asks target() afresh. The raw Markdown switch
 * is kept here and not in the editor, so it can be flipped with no editor attached and is handed
 * to the next one.
 */
#include "MarkdownEditor/core/EditorController.h"

#include "MarkdownEditor/core/MainThread.h"

namespace kelvo {

EditorCommandTarget::~EditorCommandTarget() = default;

EditorController::EditorController(QObject *parent)
    : QObject(parent)
{ }

EditorController::~EditorController() = default;

void EditorController::attach(EditorCommandTarget *target, QObject *lifetime)
{
    Q_ASSERT(isMainThread());
    m_target = target;
    m_lifetime = lifetime;
    // The unique connection keeps a second attach() with the same object from announcing its
    // destruction twice.
    if (lifetime)
        connect(lifetime, &QObject::destroyed, this, &EditorController::editorChanged, Qt::UniqueConnection);
    // The parameter hides the method of the same name, hence this->. An editor is told its mode
    // only when raw mode is on, and before listeners hear of the change.
    if (EditorCommandTarget *editor = this->target(); editor && m_rawMarkdown)
        editor->setRawMode(true);
    Q_EMIT editorChanged();
}

void EditorController::releaseEditorWithin(const QObject *owner)
{
    // Climbs from the lifetime object through its parents, so the owner may be that object itself
    // or any ancestor. With a null owner or no lifetime object, nothing happens.
    for (const QObject *object = m_lifetime; object && owner; object = object->parent()) {
        if (object != owner)
            continue;
        // Disconnected first, so that the object's later destruction does not announce a change a
        // second time.
        disconnect(m_lifetime, &QObject::destroyed, this, &EditorController::editorChanged);
        m_target = nullptr;
        m_lifetime = nullptr;
        Q_EMIT editorChanged();
        return;
    }
}

bool EditorController::isEditing(const MarkdownDocument *document) const
{
    const EditorCommandTarget *editor = target();
    return editor && document && editor->editedDocument() == document;
}

void EditorController::toggleRawMarkdown()
{
    m_rawMarkdown = !m_rawMarkdown;
    // Listeners hear of the new mode before the editor switches to it.
    Q_EMIT rawMarkdownChanged(m_rawMarkdown);
    if (EditorCommandTarget *editor = target())
        editor->setRawMode(m_rawMarkdown);
}

void EditorController::toggleBold()
{
    if (EditorCommandTarget *editor = target())
        editor->toggleWrap(QStringLiteral("**"));
}

void EditorController::toggleItalic()
{
    if (EditorCommandTarget *editor = target())
        editor->toggleWrap(QStringLiteral("*"));
}

void EditorController::toggleHeading(int level)
{
    if (EditorCommandTarget *editor = target())
        editor->setHeading(level);
}

void EditorController::toggleChecklist()
{
    if (EditorCommandTarget *editor = target())
        editor->toggleChecklist();
}

void EditorController::toggleBullet()
{
    if (EditorCommandTarget *editor = target())
        editor->toggleBullet();
}

void EditorController::convertLineToTask()
{
    if (EditorCommandTarget *editor = target())
        editor->convertLineToTask();
}

void EditorController::insertEmbed(const QString &alt, const QString &path)
{
    // The target takes the path first and the alt text second, the reverse of this method; both
    // are strings, so a mix-up would compile.
    if (EditorCommandTarget *editor = target())
        editor->insertEmbed(path, alt);
}

void EditorController::restyle()
{
    if (EditorCommandTarget *editor = target())
        editor->restyleAll();
}

std::optional<EditorSelection> EditorController::currentSelection() const
{
    const EditorCommandTarget *editor = target();
    return editor ? editor->currentSelection() : std::nullopt;
}

bool EditorController::replaceText(const QString &expected, TextRange range, const QString &replacement)
{
    EditorCommandTarget *editor = target();
    // False means either that no editor is attached or that the editor declined the replacement.
    return editor && editor->replaceExpectedText(expected, range, replacement);
}

void EditorController::appendText(const QString &text)
{
    if (EditorCommandTarget *editor = target())
        editor->appendText(text);
}

} // namespace kelvo
