#include "DesignSystem/DSAlert.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSTextLabel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvo {

namespace {

constexpr int buttonHeight = 26;
constexpr int buttonPadding = 16;
constexpr int buttonMinimumWidth = 76;
constexpr qreal buttonRadius = 7;
constexpr int buttonSpacing = 8;
constexpr QMargins padding(20, 18, 20, 16);

// A push button drawn by the alert: filled in the accent (or the destructive
// colour) when it is the default, else on a neutral plate with a hairline.
// Its focus ring is the design system's (DSFocusRing), drawn outside it, so
// that it shows on a filled button as on a plain one.
class AlertButton final : public QPushButton
{
public:
    AlertButton(const QString &text, DSAlert::Role role, QWidget *parent)
        : QPushButton(text, parent)
        , m_role(role)
    {
        setAutoDefault(false);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(text);
        DSFocusRing::setTarget(this, this, buttonRadius);
    }

    DSAlert::Role role() const { return m_role; }

    QSize sizeHint() const override
    {
        QFont bold = font();
        bold.setWeight(QFont::Medium);
        const qreal textWidth = QFontMetricsF(bold).horizontalAdvance(text());
        return { std::max(buttonMinimumWidth, int(std::ceil(textWidth)) + 2 * buttonPadding), buttonHeight };
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DSAppearance appearance = dsAppearance(this);
        QColor fill;
        QColor textColor;
        QColor border = Qt::transparent;
        QFont textFont = font();
        if (isDefault()) {
            const bool destructive = m_role == DSAlert::Role::destructive;
            fill = destructive ? DSColor::destructive().resolve(appearance)
                               : dsAccent(this).color().resolve(appearance);
            textColor = destructive ? QColor(Qt::white) : dsAccent(this).onAccent().resolve(appearance);
            textFont.setWeight(QFont::Medium);
        } else {
            fill = appearance.isDark() ? dsHex(0xFFFFFF, 0.12) : dsHex(0xFFFFFF);
            border = DSColor::separatorStrong().resolve(appearance);
            textColor = (m_role == DSAlert::Role::destructive ? DSColor::destructiveText() : DSColor::textPrimary())
                            .resolve(appearance);
        }
        if (isDown())
            fill = dsBlend(fill, appearance.isDark() ? Qt::white : Qt::black, 0.12);

        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.45);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, buttonRadius, buttonRadius);
        painter.setPen(textColor);
        painter.setFont(textFont);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    DSAlert::Role m_role;
};

// Alerts waiting for another alert over their window to close, in the
// order they are to come.
QList<QPointer<DSAlert>> &waitingAlerts()
{
    static QList<QPointer<DSAlert>> waiting;
    return waiting;
}

constexpr QChar zeroWidthSpace(0x200B);

// The runs of a text between white space.
QList<QStringView> words(QStringView text)
{
    QList<QStringView> result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            result.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return result;
}

qreal widestWord(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QStringView word : words(text))
        widest = std::max(widest, metrics.horizontalAdvance(word.toString()));
    return widest;
}

// The text as a label of `width` shows it whole: a word wider than a line (a
// long path, a name without spaces) gets a break opportunity between every
// two of its characters, so that it wraps anywhere instead of being cut.
QString breakableAt(const QString &text, const QFont &font, qreal width)
{
    const QFontMetricsF metrics(font);
    QString shown;
    qsizetype from = 0;
    for (const QStringView word : words(text)) {
        const qsizetype at = word.data() - text.constData();
        shown += QStringView(text).mid(from, at - from);
        from = at + word.size();
        if (metrics.horizontalAdvance(word.toString()) <= width) {
            shown += word;
            continue;
        }
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word.toString());
        qsizetype last = 0;
        while (graphemes.toNextBoundary() > 0) {
            const qsizetype next = graphemes.position();
            if (last > 0)
                shown += zeroWidthSpace;
            shown += word.mid(last, next - last);
            last = next;
        }
    }
    shown += QStringView(text).mid(from);
    return shown;
}

} // namespace

DSAlert::DSAlert(QWidget *parent)
    : DSAlert(QString(), QString(), parent)
{ }

DSAlert::DSAlert(const QString &title, const QString &message, QWidget *parent)
    : DSModalWindow(parent)
{
    // The keyboard is always on one of the buttons (keyboardButton()), never
    // on the alert itself.
    setFocusPolicy(Qt::NoFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding);
    column->setSpacing(0);
    m_title = new DSTextLabel(QString(), DSFont::system(13, QFont::DemiBold), DSColor::textPrimary(), this);
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(m_title);
    m_message = new DSTextLabel(QString(), DSFont::system(12), DSColor::textSecondary(), this);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(0, 5, 0, 0);
    column->addWidget(m_message);
    // Said in an alert that comes by itself, which the keys typed on do not
    // reach: how to turn to it from the keyboard.
    m_keyHint = new DSTextLabel(
        tr("Press F6 to answer from the keyboard."), DSFont::system(11), DSColor::textSecondary(), this);
    m_keyHint->setWordWrap(true);
    m_keyHint->setContentsMargins(0, 6, 0, 0);
    m_keyHint->hide();
    column->addWidget(m_keyHint);
    column->addSpacing(18);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(buttonSpacing);
    m_buttonRow->addStretch(1);
    column->addLayout(m_buttonRow);
    setTitle(title);
    setMessage(message);
}

DSAlert::~DSAlert()
{
    qApp->removeEventFilter(this);
    waitingAlerts().removeAll(this);
    // Deleted while shown: an alert waiting for it comes next.
    if (isVisible() && host())
        showNextWaiting(host());
}

void DSAlert::setTitle(const QString &title)
{
    m_titleText = title;
    m_title->setText(title);
    setWindowTitle(title);
    setAccessibleName(title);
    if (isVisible())
        fitSize();
}

QString DSAlert::title() const
{
    return m_titleText;
}

void DSAlert::setMessage(const QString &message)
{
    m_messageText = message;
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    setAccessibleDescription(message);
    if (isVisible())
        fitSize();
}

QString DSAlert::message() const
{
    return m_messageText;
}

QPushButton *DSAlert::addButton(const QString &text, Role role)
{
    auto *button = new AlertButton(text, role, this);
    button->setFont(DSFont::system(13));
    connect(button, &QPushButton::clicked, this, [this, button] { press(button); });
    m_buttons.append(button);
    m_roles.append(role);
    arrangeButtons();
    return button;
}

QPushButton *DSAlert::addCancelButton()
{
    return addButton(tr("Cancel"), Role::cancel);
}

DSAlert::Role DSAlert::role(const QAbstractButton *button) const
{
    const qsizetype index = m_buttons.indexOf(button);
    return index < 0 ? Role::action : m_roles[index];
}

QPushButton *DSAlert::button(const QString &text) const
{
    for (QPushButton *button : m_buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QPushButton *DSAlert::defaultButton() const
{
    if (m_unasked)
        return nullptr;
    if (m_defaultButton && m_buttons.contains(m_defaultButton.data()))
        return m_defaultButton;
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        if (m_roles[i] != Role::cancel)
            return m_buttons[i];
    }
    return cancelButton();
}

void DSAlert::setDefaultButton(QPushButton *button)
{
    m_defaultButton = button;
    arrangeButtons();
}

void DSAlert::setAppearsUnasked(bool unasked)
{
    m_unasked = unasked;
    m_keyHint->setVisible(unasked);
    setAttribute(Qt::WA_ShowWithoutActivating, unasked);
    arrangeButtons();
}

QPushButton *DSAlert::keyboardButton() const
{
    if (QPushButton *button = defaultButton())
        return button;
    if (QPushButton *cancel = cancelButton())
        return cancel;
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        if (m_roles[i] != Role::destructive)
            return m_buttons[i];
    }
    return m_buttons.value(0);
}

QPushButton *DSAlert::cancelButton() const
{
    const qsizetype index = m_roles.indexOf(Role::cancel);
    return index < 0 ? nullptr : m_buttons[index];
}

void DSAlert::arrangeButtons()
{
    // Trailing side: the others, then Cancel, then the default answer.
    QPushButton *defaultAnswer = defaultButton();
    QPushButton *cancel = cancelButton();
    QList<QPushButton *> order;
    for (QPushButton *button : m_buttons) {
        if (button != defaultAnswer && button != cancel)
            order.append(button);
    }
    if (cancel && cancel != defaultAnswer)
        order.append(cancel);
    if (defaultAnswer)
        order.append(defaultAnswer);
    for (QPushButton *button : m_buttons)
        m_buttonRow->removeWidget(button);
    for (QPushButton *button : order) {
        m_buttonRow->addWidget(button);
        button->setDefault(button == defaultAnswer);
    }
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    if (isVisible())
        fitSize();
}

void DSAlert::press(QPushButton *button)
{
    if (!button || !button->isEnabled() || !isVisible())
        return;
    m_clicked = button;
    m_answer = Answer::taking;
    Q_EMIT buttonClicked(button);
    if (std::exchange(m_answer, Answer::none) == Answer::askedAgain) {
        m_clicked = nullptr;
        if (QPushButton *next = keyboardButton())
            next->setFocus(Qt::OtherFocusReason);
        return;
    }
    done(role(button) == Role::cancel ? QDialog::Rejected : QDialog::Accepted);
}

void DSAlert::askAgain()
{
    if (m_answer == Answer::taking)
        m_answer = Answer::askedAgain;
}

void DSAlert::done(int result)
{
    // Answered, or dismissed, before its turn came: it never shows.
    if (m_waiting) {
        m_waiting = false;
        waitingAlerts().removeAll(this);
    }
    DSModalWindow::done(result);
}

void DSAlert::setVisible(bool visible)
{
    if (!visible && m_waiting) {
        m_waiting = false;
        waitingAlerts().removeAll(this);
    }
    if (visible && !isVisible()) {
        // QDialog::open() makes the alert window-modal just before it shows
        // it; one that appears unasked leaves its window free for the typing
        // that goes on there.
        if (m_unasked)
            setWindowModality(Qt::NonModal);
        // One alert over a window at a time: shown over another, it would
        // hide it or be hidden by it, and no one could tell which is on top.
        // A question the user asked for goes first: an alert that came by
        // itself steps aside until it is answered, and comes back first.
        // Otherwise the new one waits for the one shown.
        if (!m_unasked) {
            for (DSAlert *shown : otherAlertsShown()) {
                if (shown->m_unasked)
                    shown->stepAside();
            }
        }
        if (!otherAlertsShown().isEmpty()) {
            if (!m_waiting)
                waitingAlerts().append(this);
            m_waiting = true;
            return;
        }
        m_waiting = false;
        waitingAlerts().removeAll(this);
    }
    DSModalWindow::setVisible(visible);
}

void DSAlert::stepAside()
{
    waitingAlerts().removeAll(this);
    waitingAlerts().prepend(this);
    DSModalWindow::setVisible(false);
    m_waiting = true;
}

QList<DSAlert *> DSAlert::otherAlertsShown() const
{
    QList<DSAlert *> shown;
    if (!host())
        return shown;
    for (DSAlert *alert : host()->findChildren<DSAlert *>()) {
        if (alert != this && alert->host() == host() && alert->isVisible())
            shown.append(alert);
    }
    return shown;
}

void DSAlert::showNextWaiting(QWidget *host)
{
    // After the closing alert has given the keyboard back.
    QTimer::singleShot(0, host, [host = QPointer<QWidget>(host)] {
        for (const QPointer<DSAlert> &alert : std::as_const(waitingAlerts())) {
            if (alert && alert->host() == host) {
                if (alert->otherAlertsShown().isEmpty())
                    alert->show();
                return;
            }
        }
    });
}

void DSAlert::passOn(const QKeyEvent &event)
{
    QWidget *typing = parentWidget() ? parentWidget()->window()->focusWidget() : nullptr;
    if (!typing || typing->window() == window())
        return;
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.nativeScanCode(),
        event.nativeVirtualKey(), event.nativeModifiers(), event.text(), event.isAutoRepeat(), event.count());
    QCoreApplication::sendEvent(typing, &copy);
}

bool DSAlert::event(QEvent *event)
{
    if (m_unasked && !m_turned) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            // Activated as it opened, before the user did anything: the
            // desktop's doing, and the keyboard goes back where the user was
            // typing. Activated later (Alt+Tab, the window manager's
            // pointer), the user turned to it.
            if (m_justOpened && parentWidget()) {
                parentWidget()->window()->activateWindow();
            } else {
                // Most often by keys (Alt+Tab): the keyboard goes to the
                // button F6 would give it, with its ring; a click into the
                // alert hides the ring again.
                m_turned = true;
                if (QPushButton *button = keyboardButton())
                    button->setFocus(Qt::ShortcutFocusReason);
                DSFocusRing::keyboardMoved();
            }
            break;
        case QEvent::WindowDeactivate:
            m_justOpened = false;
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Before the user turned to it the alert keeps no key (Tab and
            // Space included, which would reach its buttons): each goes
            // where the user was typing.
            passOn(*static_cast<QKeyEvent *>(event));
            event->accept();
            return true;
        default:
            break;
        }
    }
    const bool handled = DSModalWindow::event(event);
    // A text or a button changed while the alert is open (a button's new
    // text, a label's new font): the size follows at once.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitSize();
    return handled;
}

bool DSAlert::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool inAlert = watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this;
    // F6 in the window it stands over turns the user to it, each time: the
    // user may have gone back to the window (Alt+Tab) with it unanswered.
    if (type == QEvent::KeyPress && event->spontaneous() && watched->isWidgetType() && isVisible()
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F6
        && !(static_cast<QKeyEvent *>(event)->modifiers() & ~Qt::KeypadModifier)
        && static_cast<QWidget *>(watched)->window() == host()) {
        turnTo();
        return true;
    }
    // Before the user turned to it, a key that reaches one of its buttons
    // (the desktop activated it, and Qt gave a button the focus) goes where
    // the user was typing, as one that reaches the alert itself does.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && inAlert && watched != this && !m_turned) {
        passOn(*static_cast<QKeyEvent *>(event));
        return true;
    }
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && event->spontaneous()
        && watched->isWidgetType()) {
        // A press anywhere in the alert, on its texts or its buttons, turns
        // the user to it; a key or a click elsewhere ends the moment in
        // which an activation is the desktop's doing.
        if (!inAlert)
            m_justOpened = false;
        else if (type == QEvent::MouseButtonPress)
            m_turned = true;
    }
    return DSModalWindow::eventFilter(watched, event);
}

void DSAlert::turnTo()
{
    if (!isVisible())
        return;
    m_turned = true;
    raise();
    activateWindow();
    // The keyboard on the default or safe button, its ring showing.
    if (QPushButton *button = keyboardButton())
        button->setFocus(Qt::ShortcutFocusReason);
    DSFocusRing::keyboardMoved();
}

void DSAlert::keyPressEvent(QKeyEvent *event)
{
    if (!(event->modifiers() & ~Qt::KeypadModifier)) {
        switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();
            // An unasked alert without a Cancel closes unanswered, as the
            // window manager's close does.
            if (m_unasked && !cancelButton())
                reject();
            else
                press(cancelButton());
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            event->accept();
            // The button with the keyboard (and the ring), as Space; the
            // default when none has it. An unasked alert has no default.
            auto *focused = qobject_cast<QPushButton *>(focusWidget());
            press(focused && m_buttons.contains(focused) ? focused : defaultButton());
            return;
        }
        default:
            break;
        }
    }
    DSModalWindow::keyPressEvent(event);
}

void DSAlert::closeEvent(QCloseEvent *event)
{
    // The window manager's close (nothing else closes an alert but its
    // answers) gives the answer that changes nothing.
    if (isVisible() && cancelButton()) {
        event->accept();
        press(cancelButton());
        return;
    }
    DSModalWindow::closeEvent(event);
}

void DSAlert::fitSize()
{
    // As wide as the buttons and the widest word of the texts need, within
    // the bounds; as tall as the texts wrapped to that width then are (with
    // no text to wrap, as tall as the layout wants). A word wider than the
    // widest alert wraps anywhere.
    int row = -buttonSpacing;
    for (QPushButton *button : m_buttons)
        row += button->sizeHint().width() + buttonSpacing;
    const int word = int(std::ceil(std::max(widestWord(m_titleText, m_title->font()),
        widestWord(m_messageText, m_message->font()))));
    const QMargins margins = contentsMargins();
    const int frame = margins.left() + margins.right() + padding.left() + padding.right();
    const int width = std::clamp(std::max(row, word) + frame, minimumWidth + margins.left() + margins.right(),
        maximumWidth + margins.left() + margins.right());
    const qreal lineWidth = width - frame;
    for (auto [label, text] : { std::pair { m_title, &m_titleText }, std::pair { m_message, &m_messageText } }) {
        const QString shown = breakableAt(*text, label->font(), lineWidth);
        if (label->text() != shown)
            label->setText(shown);
    }
    const QLayout *column = layout();
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                                   : column->totalSizeHint().height();
    // Fixed, so that the window manager is told this is the only size the
    // window may have: one that maps the window before a later resize
    // reaches it, or that ignores such a resize, still has to give it this
    // size, and nothing can make it smaller than its texts need.
    setFixedSize(width, std::max(height, column->totalMinimumSize().height()));
}

void DSAlert::showEvent(QShowEvent *event)
{
    m_clicked = nullptr;
    m_turned = false;
    m_justOpened = true;
    fitSize();
    DSModalWindow::showEvent(event);
    // The keyboard on a button from the start: an asked alert has it now
    // (its ring shows when a key opened it); an unasked one once the user
    // turns to it.
    if (QPushButton *button = keyboardButton())
        button->setFocus(Qt::OtherFocusReason);
    if (m_unasked)
        qApp->installEventFilter(this);
}

void DSAlert::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    DSModalWindow::hideEvent(event);
    if (host())
        showNextWaiting(host());
}

} // namespace kelvo
