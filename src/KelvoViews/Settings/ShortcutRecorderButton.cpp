/*
 * Turns key presses caught by an event filter on the Change button into a stored key and modifier
 * pair. While m_recording is set, the filter hands fresh presses to handleKeyPress, which lets
 * interpretKeyPress classify them, writes an accepted one to the settings and ends recording. The
 * settings' change signals lead back to showState, so the Reset button follows changes made here
 * and elsewhere alike.
 */
#include "KelvoViews/Settings/ShortcutRecorderButton.h"

#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/FocusHandOver.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace kelvo {

namespace {

// The mask drops the keypad flag among others, so Ctrl+5 is recorded alike from the keypad and the
// digit row.
constexpr Qt::KeyboardModifiers kShortcutModifiers
    = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
const QString kDefaultKey = QStringLiteral("n");
// Kept as an integer because the settings take the modifiers as a number; isDefaultShortcut
// compares it directly with the stored one.
constexpr qint64 kDefaultModifiers = (Qt::ControlModifier | Qt::ShiftModifier).toInt();

} // namespace

ShortcutRecorderButton::KeyPress ShortcutRecorderButton::interpretKeyPress(
    int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Escape)
        return { Outcome::ended };
    // Keys outside Unicode (arrows, Return, Tab, function keys, the modifier
    // keys themselves) have codes from 0x01000000 up.
    if (key <= 0 || key >= Qt::Key_Escape)
        return { Outcome::ignored };
    const char32_t code = char32_t(key);
    if (!QChar::isLetterOrNumber(code))
        return { Outcome::ignored };
    // Masking comes before the comparisons below, since a leftover flag would let Ctrl+N slip past
    // the exact match.
    const Qt::KeyboardModifiers kept = modifiers & kShortcutModifiers;
    if (!kept.testFlag(Qt::ControlModifier))
        return { Outcome::refused };
    // Ctrl+N alone is "New Task".
    if (key == Qt::Key_N && kept == Qt::ControlModifier)
        return { Outcome::refused };
    // Ctrl+Shift+K arrives as key 0x4B and yields "k" with the Ctrl and Shift bits. Lower case
    // matches the form of kDefaultKey, which isDefaultShortcut relies on.
    return { Outcome::accepted, QString::fromUcs4(&code, 1).toLower(), kept.toInt() };
}

ShortcutRecorderButton::ShortcutRecorderButton(AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_changeButton = new QPushButton(this);
    m_changeButton->setObjectName(QStringLiteral("changeShortcut"));
    // The focused button receives the keys, not this widget, so the filter has to sit on the
    // button.
    m_changeButton->installEventFilter(this);
    m_resetButton = new QPushButton(tr("Reset"), this);
    m_resetButton->setObjectName(QStringLiteral("resetShortcut"));
    layout->addWidget(m_changeButton);
    layout->addWidget(m_resetButton);
    connect(m_changeButton, &QPushButton::clicked, this, &ShortcutRecorderButton::toggleRecording);
    connect(m_resetButton, &QPushButton::clicked, this, &ShortcutRecorderButton::resetShortcut);
    connect(&m_settings, &AppSettings::quickCaptureKeyChanged, this, &ShortcutRecorderButton::showState);
    connect(&m_settings, &AppSettings::quickCaptureModifiersChanged, this, &ShortcutRecorderButton::showState);
    showState();
}

ShortcutRecorderButton::~ShortcutRecorderButton() = default;

void ShortcutRecorderButton::toggleRecording()
{
    setRecording(!m_recording);
}

void ShortcutRecorderButton::resetShortcut()
{
    m_settings.setQuickCaptureKey(kDefaultKey);
    m_settings.setQuickCaptureModifiers(kDefaultModifiers);
}

bool ShortcutRecorderButton::isDefaultShortcut() const
{
    return m_settings.quickCaptureKey() == kDefaultKey && m_settings.quickCaptureModifiers() == kDefaultModifiers;
}

ShortcutRecorderButton::Outcome ShortcutRecorderButton::handleKeyPress(const QKeyEvent &event)
{
    // Ignored and refused presses change neither the settings nor the recording state, so the user
    // can simply try another combination.
    const KeyPress press = interpretKeyPress(event.key(), event.modifiers());
    if (press.outcome == Outcome::accepted) {
        m_settings.setQuickCaptureKey(press.key);
        m_settings.setQuickCaptureModifiers(press.modifiers);
    }
    if (press.outcome == Outcome::accepted || press.outcome == Outcome::ended)
        setRecording(false);
    return press.outcome;
}

bool ShortcutRecorderButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_changeButton || !m_recording)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab and Backtab leave the button, which ends recording.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            break;
        // Taking the override keeps the program's shortcuts (Ctrl+N, the
        // quick capture itself) from firing instead of the key press; the
        // button's own keys (Space would press it) do nothing meanwhile.
        key->accept();
        // One keystroke can arrive as an override and then as a press. Only the press is
        // interpreted, and auto-repeat is swallowed, so holding a key down records it once.
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            handleKeyPress(*key);
        return true;
    }
    case QEvent::FocusOut:
        setRecording(false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ShortcutRecorderButton::setRecording(bool recording)
{
    // Makes repeated calls harmless: a FocusOut that arrives after a key has already ended
    // recording does nothing.
    if (m_recording == recording)
        return;
    // The flag is set before the focus moves, so a focus loss during setFocus already finds
    // recording on and can end it.
    m_recording = recording;
    if (recording && !m_changeButton->hasFocus())
        m_changeButton->setFocus(Qt::OtherFocusReason);
    showState();
}

void ShortcutRecorderButton::showState()
{
    m_changeButton->setText(m_recording ? tr("Press shortcut…") : tr("Change"));
    // Reset by key: the keyboard stays with the shortcut, on Change.
    setVisibleHandingOverFocus(m_resetButton, !isDefaultShortcut(), m_changeButton);
}

} // namespace kelvo
