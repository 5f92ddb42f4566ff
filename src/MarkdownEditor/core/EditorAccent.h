#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QColor>

namespace kelvo {

// Carries the application's accent into the editor. The editor's theme is
// made once and names its accent colours by role (EditorColor::Accent,
// TextAccent, TagBackground); whoever draws resolves those roles with the
// accent applied here at that moment, so a new accent shows at the next
// paint without rebuilding the theme or restyling the text.
//
// The settings store calls apply() with the accent id it keeps under
// "settings.accent" when it loads its settings and each time that setting is
// set (after writing it). The accent is named by its design-system id
// (DSAccent::id()); an id that names no accent draws as green, as
// DSAccent::accent() reads it. Until an accent is applied the editor is green.
// Main thread only.
class EditorAccent final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorAccent)

public:
    static EditorAccent &instance();

    static QString accentId();
    static void apply(const QString &accentId);

    // The hashtag background made from the resolved accent: the accent at
    // opacity 0.1 in the light appearance, 0.16 in the dark one.
    static QColor tagBackground(QColor accent, bool dark);

Q_SIGNALS:
    // Emitted when apply() changes the accent, so that editors repaint.
    void accentChanged(const QString &accentId);

private:
    EditorAccent() = default;
    QString m_accentId = QStringLiteral("green");
};

} // namespace kelvo
