/*
 * Holds one accent id for the whole process and signals its changes; apply() writes the id,
 * accentId() reads it, and tagBackground() only derives a fainter colour from the one passed in.
 */
#include "MarkdownEditor/core/EditorAccent.h"

#include "MarkdownEditor/core/MainThread.h"

namespace kelvo {

EditorAccent &EditorAccent::instance()
{
    static EditorAccent accent;
    return accent;
}

QString EditorAccent::accentId()
{
    return instance().m_accentId;
}

void EditorAccent::apply(const QString &accentId)
{
    Q_ASSERT(isMainThread());
    EditorAccent &accent = instance();
    if (accent.m_accentId == accentId)
        return;
    // Stored before the signal goes out, so a slot that calls accentId() reads the new id.
    accent.m_accentId = accentId;
    Q_EMIT accent.accentChanged(accentId);
}

QColor EditorAccent::tagBackground(QColor accent, bool dark)
{
    accent.setAlphaF(dark ? 0.16f : 0.1f);
    return accent;
}

} // namespace kelvo
