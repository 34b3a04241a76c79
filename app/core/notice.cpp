/*
 * Turns a message into a short-lived notice laid over a top-level window. The text passes through
 * rewriting, a skip test and a tone choice, and the result goes to a new P4VNotice owned by that
 * window. One process-wide NoticeState holds the current widget and two timers: the display timer
 * starts the hiding, and the removal timer deletes the widget once it has had time to slide out.
 * The widget keeps its position as an offset from its resting place, so resizing the window and
 * sliding both go through relayout(). Rewriting must come before the skip test and tone inference,
 * which work on the shown text.
 */
#include "core/notice.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <QVariantAnimation>

#include "core/display_scale.h"
#include "core/theme.h"

// ---- Rules ---------------------------------------------------------------------------------

QString p4vNoticeToneName(P4VNoticeTone tone)
{
    switch (tone) {
    case P4VNoticeTone::success:
        return QStringLiteral("P4VNoticeTone.success");
    case P4VNoticeTone::warning:
        return QStringLiteral("P4VNoticeTone.warning");
    case P4VNoticeTone::danger:
        return QStringLiteral("P4VNoticeTone.danger");
    }
    // Reached just for a value outside the enumeration; the result is then a null string.
    return {};
}

QColor p4vNoticeToneColor(P4VNoticeTone tone)
{
    switch (tone) {
    case P4VNoticeTone::success:
        return p4vSuccessGreen();
    case P4VNoticeTone::warning:
        return p4vWarningOrange();
    case P4VNoticeTone::danger:
        return p4vDangerRed();
    }
    return p4vWarningOrange();
}

QString p4vNoticeNormalize(const QString &text)
{
    return text.simplified().toLower();
}

namespace {

// The search is case-sensitive and keeps accents, so the words must be lower-case and a message
// typed without accents needs its own entry. Matching is by substring: "supprim" finds both
// "supprimer" and "supprimée".
bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

// Compares the whole normalised message, final full stop included.
bool equalsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text == QString::fromUtf8(word))
            return true;
    }
    return false;
}

bool mentionsClosedRestaurant(const QString &normalized)
{
    return containsAny(normalized, {"restaurant fermé ou hors connexion", "restaurant ferme ou hors connexion"});
}

// Words that say an action failed; such a message is never green whatever else it says
// ("Mise à jour impossible", "Ticket non imprimé", "Échec de l'enregistrement").
bool hasFailureWord(const QString &normalized)
{
    if (containsAny(normalized, {"impossible", "erreur", "échec", "echec"}))
        return true;
    // Matches "non" as a separate word, using any character that is neither letter nor digit as
    // its border. "ticket non imprimé" matches, while "canon" and "nonante" do not. Being static,
    // the pattern is built once.
    static const QRegularExpression negation(QStringLiteral(R"((?:^|[^\p{L}\p{N}])non(?:[^\p{L}\p{N}]|$))"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    return negation.match(normalized).hasMatch();
}

} // namespace

// The first matching rule wins, so the order matters. The replacement texts feed
// p4vNoticeInferTone(), which compares "ticket z ouvert" and "ticket z clôturé" in full; a change
// of wording here must be made there too.
QString p4vNoticeNormalizeMessage(const QString &message)
{
    const QString n = p4vNoticeNormalize(message);
    if (n.contains(QLatin1String("deliveroo http")))
        return QStringLiteral("Une erreur Deliveroo s'est produite");
    // Tested before the closing rules, so a Ticket Z message holding both "ouvert" and "ferm" is
    // shown as an opening.
    if (n.contains(QLatin1String("ticket z")) && n.contains(QLatin1String("ouvert")))
        return QStringLiteral("Ticket Z ouvert");
    // Word stems cover the inflected forms: "clôtur" finds "clôture" as well as "clôturé".
    if (n.contains(QLatin1String("ticket z")) && containsAny(n, {"clôtur", "clotur", "ferm"}))
        return QStringLiteral("Ticket Z clôturé");
    if (n.contains(QLatin1String("caisse")) && n.contains(QLatin1String("ferm")))
        return QStringLiteral("Ticket Z clôturé");
    if (n == QStringLiteral("photo prête enregistrée."))
        return QStringLiteral("Photo de préparation enregistrée.");
    if (containsAny(n, {"impression lancée", "impression lancee"}))
        return QStringLiteral("Ticket imprimé");
    // Capitals and inner line breaks survive here, unlike in the normalised copy;
    // restingGeometry() relies on those line breaks to measure each line.
    return message.trimmed();
}

// p4vShowNotice() passes the rewritten text, so the entries are compared with what would be
// displayed. The last phrase is looked for anywhere in the message, the others must be the whole
// of it.
bool p4vNoticeShouldSkip(const QString &message)
{
    const QString n = p4vNoticeNormalize(message);
    return n.isEmpty() ||
           equalsAny(n, {"mode démo: action désactivée.", "timeline indisponible pour cette commande.",
                         "api indisponible pour ce client."}) ||
           n.contains(QStringLiteral("prochaine itération mobile"));
}

// A cascade in which the first match decides, so moving a test changes colours. "Article supprimé,
// stock mis à jour" holds a success phrase too, but turns red because deletions are tested before
// successes. Text that matches nothing gets the warning tone.
P4VNoticeTone p4vNoticeInferTone(const QString &message)
{
    const QString n = p4vNoticeNormalize(message);
    // Checked first: "Caisse ouverte impossible" is a failure, not an opening.
    if (hasFailureWord(n))
        return P4VNoticeTone::danger;
    if (n.startsWith(QLatin1String("caisse ouverte")))
        return P4VNoticeTone::success;
    if (n == QLatin1String("ticket z ouvert"))
        return P4VNoticeTone::success;
    // A closed Ticket Z is shown in red although nothing failed; this is also the tone of the
    // closing messages rewritten by p4vNoticeNormalizeMessage().
    if (equalsAny(n, {"ticket z clôturé", "ticket z cloturé"}))
        return P4VNoticeTone::danger;
    if (containsAny(n, {"suppression", "supprim"}))
        return P4VNoticeTone::danger;
    if (mentionsClosedRestaurant(n))
        return P4VNoticeTone::danger;
    if (containsAny(n, {"ticket imprimé", "ticket imprime", "imprimé", "imprime", "enregistré", "enregistrée",
                        "créée", "créé", "ajouté", "ajoutée", "copié", "assignée", "lancée", "mis à jour",
                        "mise à jour", "statut mis à jour"}))
        return P4VNoticeTone::success;
    if (containsAny(n, {"ticket z clôturé", "ticket z cloturé", "impossible", "erreur", "invalide", "refus",
                        "bloqué", "bloquee", "bloquée", "verrouillé", "verrouillée", "désactivée", "desactivee",
                        "non synchronisée", "non synchronisee", "non disponible", "activez", "autorisez"}))
        return P4VNoticeTone::danger;
    return P4VNoticeTone::warning;
}

// Both texts are needed because rewriting loses information: "Deliveroo HTTP 500" is shown as a
// general Deliveroo error, so the forced cases are looked for in the caller's text. They beat even
// an explicit success tone. Inference uses the shown text instead.
P4VNoticeTone p4vNoticeResolveTone(const QString &callerMessage, const QString &shownMessage,
                                   std::optional<P4VNoticeTone> tone)
{
    const QString n = p4vNoticeNormalize(callerMessage);
    if (n.contains(QLatin1String("deliveroo http")) || mentionsClosedRestaurant(n))
        return P4VNoticeTone::danger;
    if (tone)
        return *tone;
    return p4vNoticeInferTone(shownMessage);
}

// The limit itself is not compact: 1280 x 699 gives the bottom bar, 1280 x 700 the box.
bool p4vNoticeIsCompact(const QSizeF &logicalSize)
{
    const double shorter = std::min(logicalSize.width(), logicalSize.height());
    return !(shorter >= 700.0); // NaN and empty sizes count as compact
}

// Returns the shared object itself, so a change applies to timers and slides started afterwards,
// not to those already running.
P4VNoticeTimings &p4vNoticeTimings()
{
    static P4VNoticeTimings timings;
    return timings;
}

// ---- Process-wide state --------------------------------------------------------------------

namespace {

// The notice belongs to its window and may be destroyed with it, so it is held by a QPointer that
// then becomes null. A timer that has fired stays here, inactive, until cancelTimer() clears it;
// readers must test isActive() as well as the pointer.
struct NoticeState {
    QPointer<P4VNotice> entry;
    QTimer *displayTimer = nullptr;
    QTimer *removalTimer = nullptr;
};

NoticeState &state()
{
    static NoticeState s;
    return s;
}

// The timer is also the context of its own connection, so the callback goes away with it. The
// callback can outlive the notice and must check that the notice still exists.
QTimer *makeTimer(std::function<void()> onTimeout)
{
    // Owned by the application object: the timers outlive the screen that showed the notice.
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(onTimeout));
    return timer;
}

// Takes the pointer by reference so that the field in the state becomes null as well. Deletion is
// deferred because this can run inside the timer's own timeout: the display timer calls
// hideNotice(), which cancels that same timer.
void cancelTimer(QTimer *&timer)
{
    if (timer) {
        timer->stop();
        timer->deleteLater();
        timer = nullptr;
    }
}

} // namespace

// Still returns a notice that is sliding out; it becomes null at dismissal or when the window
// destroys the widget.
P4VNotice *p4vCurrentNotice()
{
    return state().entry.data();
}

int p4vNoticeDisplayRemainingMs()
{
    const QTimer *timer = state().displayTimer;
    return timer && timer->isActive() ? timer->remainingTime() : -1;
}

bool p4vNoticeRemovalPending()
{
    const QTimer *timer = state().removalTimer;
    return timer && timer->isActive();
}

// Can be called with no notice showing. Both timers are cancelled first so that none left from
// this notice can act on the next one, and the entry is cleared before hide(), so code run by the
// hide already finds no current notice.
void p4vDismissNotice()
{
    NoticeState &s = state();
    cancelTimer(s.displayTimer);
    cancelTimer(s.removalTimer);
    if (P4VNotice *notice = s.entry.data()) {
        s.entry.clear();
        notice->hide();
        notice->deleteLater();
    }
    s.entry.clear();
}

// A skipped message, or the lack of a window, returns before p4vDismissNotice(), so the notice
// already showing stays.
void p4vShowNotice(QWidget *context, const QString &message, std::optional<P4VNoticeTone> tone)
{
    const QString shown = p4vNoticeNormalizeMessage(message);
    if (p4vNoticeShouldSkip(shown))
        return;
    // Without a context the size is 0 x 0, which counts as compact, so the notice takes the bottom
    // bar form.
    const QSizeF screenSize = context ? p4vScreenMetrics(context).size : QSizeF(0, 0);
    const bool compact = p4vNoticeIsCompact(screenSize);
    QWidget *window = context ? context->window() : QApplication::activeWindow();
    if (!window)
        return;
    p4vDismissNotice();
    const P4VNoticeTone resolved = p4vNoticeResolveTone(message, shown, tone);

    auto *notice = new P4VNotice(window, shown, resolved, compact, context ? screenSize : QSizeF());
    NoticeState &s = state();
    s.entry = notice;
    notice->show();
    notice->raise();
    // The zero timer lets the event loop run first. The isHiding() test keeps a notice clicked
    // before that moment from sliding back in.
    QPointer<P4VNotice> guard(notice);
    // Slide in once the hidden position has been drawn.
    QTimer::singleShot(0, notice, [guard] {
        if (guard && !guard->isHiding())
            guard->slideTo(QPointF(0, 0));
    });
    // This timer belongs to the application, not to the notice, so the callback holds a guarded
    // pointer in case the window has been closed meanwhile.
    s.displayTimer = makeTimer([guard] {
        if (guard)
            guard->hideNotice();
    });
    s.displayTimer->start(p4vNoticeTimings().displayMs);
}

// A null label gives an empty snack bar, which shows nothing. With automatic format, Qt's own
// guess decides whether the text is rich.
P4VSnackBar P4VSnackBar::fromLabel(const QLabel *label)
{
    P4VSnackBar bar;
    if (!label)
        return bar;
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich)
        bar.richText = label->text();
    else
        bar.text = label->text();
    return bar;
}

// The plain text wins when both are filled in. Rich text goes through a QTextDocument because the
// notice's label displays plain text and would show the tags.
void p4vShowNoticeFromSnackBar(QWidget *context, const P4VSnackBar &snackBar, std::optional<P4VNoticeTone> tone)
{
    QString text = snackBar.text.trimmed();
    if (text.isEmpty() && !snackBar.richText.isEmpty()) {
        QTextDocument document;
        document.setHtml(snackBar.richText);
        text = document.toPlainText().trimmed();
    }
    if (text.isEmpty())
        return;
    p4vShowNotice(context, text, tone);
}

// ---- The notice widget ---------------------------------------------------------------------

namespace {
// Logical sizes: the p4vScaled helpers convert them to pixels at the point of use.
constexpr double kBoxMargin = 15;
constexpr double kBoxPadding = 5;
constexpr double kBoxRadius = 8;
constexpr double kMinBoxWidth = 260;
constexpr double kDefaultScreenWidth = 1200;
} // namespace

P4VNotice::P4VNotice(QWidget *window, QString message, P4VNoticeTone tone, bool compact, QSizeF logicalScreenSize)
    : QWidget(window), m_message(std::move(message)), m_tone(tone), m_compact(compact),
      m_screenSize(logicalScreenSize)
{
    setObjectName(QStringLiteral("p4vNotice"));
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(m_message);
    m_label->setWordWrap(true);
    m_label->setFont(p4vFont(14, kP4VRegularWeight, window));
    m_label->setAlignment(m_compact ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    // Lets clicks on the text reach the notice, whose mousePressEvent() hides it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, p4vInk());
    m_label->setPalette(palette);

    m_slide = new QVariantAnimation(this);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setOffset(value.toPointF());
    });

    // Must precede relayout(), or the notice would first appear in place rather than slide in.
    m_offset = hiddenOffset();
    window->installEventFilter(this);
    relayout();
}

P4VNotice::~P4VNotice() = default;

// The compact bar spans the window's bottom edge; the box sits at the bottom left and is as wide
// as its longest line, up to a limit. At scale 1, a screen 1200 wide allows a box of 1200 - 30 =
// 1170, so text wraps beyond 1160. kMinBoxWidth is a floor for that limit, not for the box, so a
// short message still gives a narrow box.
QRect P4VNotice::restingGeometry() const
{
    const QWidget *window = parentWidget();
    const int windowWidth = window ? window->width() : 0;
    const int windowHeight = window ? window->height() : 0;
    if (m_compact) {
        const QMargins padding = p4vScaledMargins(10, 10, 10, 20);
        const int textWidth = std::max(1, windowWidth - padding.left() - padding.right());
        const int height = m_label->heightForWidth(textWidth) + padding.top() + padding.bottom();
        return QRect(0, windowHeight - height, windowWidth, height);
    }
    // p4vShowNotice() does not reach this fallback, since an empty size is compact; it serves a
    // box constructed directly without a size.
    const double screenWidth = m_screenSize.isEmpty() ? kDefaultScreenWidth : m_screenSize.width();
    const int maxWidth = p4vScaledPx(std::max(screenWidth - 2 * kBoxMargin, kMinBoxWidth));
    const int padding = p4vScaledPx(kBoxPadding);
    // The label's own size hint caps wrapped text at a guessed width; use the longest line.
    const QFontMetrics metrics(m_label->font());
    int natural = 0;
    for (const QString &line : m_message.split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(line) + 2);
    const int textWidth = std::max(1, std::min(natural, maxWidth - 2 * padding));
    const int width = textWidth + 2 * padding;
    const int height = m_label->heightForWidth(textWidth) + 2 * padding;
    const int margin = p4vScaledPx(kBoxMargin);
    return QRect(margin, windowHeight - margin - height, width, height);
}

// The padding must equal the one in restingGeometry(), whose height was computed for the label
// width it leaves. The offset is a fraction of the notice's size: a bar 60 high in a window 800
// high rests at y = 740, stands at 770 with offset 0.5, and at 800, just below the edge, with
// offset 1.
void P4VNotice::relayout()
{
    const QRect rest = restingGeometry();
    const QMargins padding = m_compact ? p4vScaledMargins(10, 10, 10, 20) : p4vScaledMargins(kBoxPadding);
    resize(rest.size());
    m_label->setGeometry(QRect(QPoint(0, 0), rest.size()).marginsRemoved(padding));
    move(rest.topLeft() + QPoint(static_cast<int>(std::lround(m_offset.x() * rest.width())),
                                 static_cast<int>(std::lround(m_offset.y() * rest.height()))));
}

void P4VNotice::setOffset(const QPointF &offset)
{
    m_offset = offset;
    relayout();
}

// Starts from the present offset, so a click during the slide-in turns the notice back from where
// it is. A duration of zero or less jumps to the target at once, without the event loop.
void P4VNotice::slideTo(const QPointF &target)
{
    m_slide->stop();
    const int duration = p4vNoticeTimings().slideMs;
    if (duration <= 0) {
        setOffset(target);
        return;
    }
    m_slide->setDuration(duration);
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(target);
    m_slide->start();
}

void P4VNotice::hideNotice()
{
    if (m_hiding)
        return;
    m_hiding = true;
    NoticeState &s = state();
    // A notice that has been replaced must not touch the timers, which now belong to its
    // successor.
    if (s.entry != this)
        return;
    cancelTimer(s.displayTimer);
    slideTo(hiddenOffset());
    cancelTimer(s.removalTimer);
    // Removal follows its own delay, not the end of the animation. With the default timings the
    // slide starts at 3000 ms and the widget goes at 3220 ms; a removal delay shorter than the
    // slide would cut it off.
    s.removalTimer = makeTimer([] { p4vDismissNotice(); });
    s.removalTimer->start(p4vNoticeTimings().removalMs);
}

void P4VNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_compact) {
        painter.fillRect(rect(), toneColor());
        return;
    }
    QPainterPath box;
    const double radius = p4vScaled(kBoxRadius);
    box.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(box, toneColor());
}

void P4VNotice::mousePressEvent(QMouseEvent *event)
{
    // Keeps the click from passing on to the window underneath.
    event->accept();
    hideNotice();
}

// Follows the parent window's size, even during a slide, as relayout() keeps the current offset.
// Events are observed and not consumed. After ChildAdded, raising waits for the event loop because
// the event arrives while the new child may still be under construction.
bool P4VNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        relayout();
        raise();
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
        // Stay above content added after the notice.
        QTimer::singleShot(0, this, [this] { raise(); });
    }
    return QWidget::eventFilter(watched, event);
}
