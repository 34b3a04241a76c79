/*
 * Gives a new use-by date to a finished product's batch or to a homemade product, saves it and
 * passes the reply on to the label preview. Typing in a search field starts that kind's timer; its
 * timeout runs the search, the reply fills the suggestion list, and a click there picks the batch
 * or adds a lot. Handlers change the member state first and then call redraw, which rebuilds the
 * widgets from it. The coroutines hold the dialog through a QPointer and test it after waiting,
 * since it may be destroyed meanwhile. The opener awaits the closed dialog, then reads the reply
 * the dialog left in a shared result.
 */
#include "haccp/dlc_label_dialog.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/hygiene_records.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/readers.h"
#include "haccp/haccp_label_print.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_dialog_parts.h"
#include "haccp/tracabilite_rules.h"
#include "shell/home_shell.h"

namespace {

const QColor kInk = QColor::fromRgb(0x06070B);
const QColor kGrey = QColor::fromRgb(0xE6E6E7);
constexpr char32_t kCalendarIcon = 0xE012;
// The two values of m_kind. They are also stored on the date fields as the "dlcKind" property, so
// eventFilter can tell which field was tapped.
const QString kFinished = QStringLiteral("finished");
const QString kHomemade = QStringLiteral("homemade");

int px(double logical)
{
    return p4vScaledPx(logical);
}

QColor muted()
{
    QColor color = kInk;
    color.setAlphaF(0.6f);
    return color;
}

// Trimmed, so a member holding only spaces counts as empty in the isEmpty tests of the callers.
QString textOf(const boost::json::object &batch, std::string_view key)
{
    return p4vString(p4vMember(batch, key)).trimmed();
}

QLabel *caption(const QString &text, QWidget *parent)
{
    return p4vHygieneDialogLabel(text, 13, muted(), parent);
}

WhiteField *field(const QString &hint, QWidget *parent, QWidget *suffix = nullptr)
{
    WhiteField::Options options;
    options.hint = hint;
    options.suffix = suffix;
    return new WhiteField(options, parent);
}

// Starts hidden; redraw shows it as soon as its kind has suggestions and hides it again when they
// are cleared.
QListWidget *suggestionBox(QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setMaximumHeight(px(150));
    list->setStyleSheet(QStringLiteral("QListWidget{background:white;color:#06070B;border:1px solid #E6E6E7;border-radius:8px;}"
                                       "QListWidget::item{padding:6px;border-bottom:1px solid #E6E6E7;}"));
    list->hide();
    return list;
}

} // namespace

// Tries the year-first form, then the day-first form; empty text or text in neither form gives
// nullopt. The two separators of the day-first form may differ: "1/2-24" reads as 1 February 2024.
std::optional<QDate> parseDlcDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Days past the month's end roll over; in the first form any month number too.
    const auto rolled = [](int year, int month, int day) -> std::optional<QDate> {
        // Counts from 1 January so that the numbers carry over instead of making an invalid date.
        // "2024-13-05" goes 12 months on to 1 January 2025, then 4 days on to 5 January 2025.
        // "31/02/2024" starts at 1 February and goes 30 days on to 2 March 2024.
        const QDate first = QDate(year, 1, 1).addMonths(month - 1);
        const QDate date = first.addDays(day - 1);
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    };
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[/.\\-](\\d{1,2})[/.\\-](\\d{2,4})$"));
    if (const QRegularExpressionMatch match = iso.match(trimmed); match.hasMatch())
        return rolled(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (const QRegularExpressionMatch match = dmy.match(trimmed); match.hasMatch()) {
        const int day = match.captured(1).toInt();
        const int month = match.captured(2).toInt();
        int year = match.captured(3).toInt();
        // Two-digit years pivot at 70: 69 becomes 2069 and 70 becomes 1970.
        if (year < 100)
            year += year < 70 ? 2000 : 1900;
        // Unlike the year-first form, this one refuses a month or day number out of range, so here
        // only a day such as 31 in a shorter month can roll over.
        if (day < 1 || day > 31 || month < 1 || month > 12)
            return std::nullopt;
        return rolled(year, month, day);
    }
    return std::nullopt;
}

// The separator stays even when one side is blank: lot "L42" without a checkpoint gives "L42 • ".
// p4vDlcBatchSummary drops blank parts instead.
QString p4vDlcSuggestionText(const boost::json::object &batch)
{
    const QString label = textOf(batch, "label");
    return label.isEmpty() ? textOf(batch, "lot") + QString::fromUtf16(u" • ") + textOf(batch, "checkpoint") : label;
}

// With lot "L42", no checkpoint and dlc "01/02/2025" the line is "L42 • DLC: 01/02/2025". When all
// three are blank it is empty, and redraw then hides the summary label.
QString p4vDlcBatchSummary(const boost::json::object &batch)
{
    QStringList parts;
    for (const QString &part : {textOf(batch, "lot"), textOf(batch, "checkpoint")})
        if (!part.isEmpty())
            parts << part;
    if (const QString dlc = textOf(batch, "dlc"); !dlc.isEmpty())
        parts << QStringLiteral("DLC: ") + dlc;
    return parts.join(QString::fromUtf16(u" • "));
}

// The body is built inside the base class initializer, before any member of this class exists, so
// the lambda captures nothing and only names the widget. The constructor body finds it again by
// that name and fills its layout; renaming one side alone would leave body null.
DashboardEtiquetageDlcDialog::DashboardEtiquetageDlcDialog(std::shared_ptr<P4VMobileApiClient> client,
                                                           std::function<QCoro::Task<>()> afterSave, QWidget *parent)
    : WhiteSiteDialog(
          [] {
              auto *body = new QWidget;
              body->setObjectName(QStringLiteral("dlcBody"));
              auto *column = new QVBoxLayout(body);
              column->setContentsMargins(0, 0, 0, 0);
              column->setSpacing(px(8));
              return p4vHygieneDialogFrame(title(), body, 640, 760);
          }(),
          parent),
      m_client(std::move(client)), m_afterSave(std::move(afterSave))
{
    setObjectName(QStringLiteral("dashboardEtiquetageDlcDialog"));
    QWidget *body = findChild<QWidget *>(QStringLiteral("dlcBody"));
    auto *column = qobject_cast<QVBoxLayout *>(body->layout());

    column->addWidget(caption(QStringLiteral("Type de produit"), body));
    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(px(8));
    const auto toggle = [&](const QString &label, const QString &kind) {
        auto *button = new QPushButton(label, body);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(p4vFont(14, 600, button));
        button->setFixedHeight(px(40));
        button->setStyleSheet(QStringLiteral("QPushButton{background:#E6E6E7;color:#06070B;border:none;border-radius:10px;}"
                                             "QPushButton:checked{background:#06070B;color:white;}"));
        // A click flips the checked state of a checkable button by itself. setKind ends in redraw,
        // which sets both toggles from m_kind, so clicking the active one does not leave it
        // unchecked.
        connect(button, &QPushButton::clicked, this, [this, kind] { setKind(kind); });
        toggles->addWidget(button, 1);
        return button;
    };
    m_finishedToggle = toggle(QStringLiteral("Produit fini"), kFinished);
    m_homemadeToggle = toggle(QStringLiteral("Produit fait maison"), kHomemade);
    column->addLayout(toggles);

    // Builds one date field and hands its line edit back through the reference. The member is thus
    // set before the event filter is installed, and eventFilter compares against that member.
    const auto dateField = [&](QWidget *parent, QLineEdit *&edit, const QString &kind) {
        auto *icon = new QToolButton;
        QPixmap glyph(p4vScaledSize(20, 20));
        glyph.fill(Qt::transparent);
        {
            QPainter painter(&glyph);
            painter.setRenderHint(QPainter::Antialiasing);
            p4vPaintIcon(painter, QRectF(glyph.rect()), p4vOutlineIcon(kCalendarIcon), p4vScaled(18), muted());
        }
        icon->setIcon(QIcon(glyph));
        icon->setIconSize(glyph.size());
        icon->setAccessibleName(QStringLiteral("JJ/MM/AAAA"));
        icon->setAutoRaise(true);
        icon->setCursor(Qt::PointingHandCursor);
        WhiteField *box = field(QStringLiteral("JJ/MM/AAAA"), parent, icon);
        edit = box->lineEdit();
        // The user can't type here: the text comes from setDlc, in the display format that
        // pickDlcDate and save read back.
        edit->setReadOnly(true);
        connect(icon, &QToolButton::clicked, this, [this, kind] { pickDlcDate(kind); });
        edit->installEventFilter(this);
        edit->setProperty("dlcKind", kind);
        return box;
    };

    m_finished = new QWidget(body);
    auto *finished = new QVBoxLayout(m_finished);
    finished->setContentsMargins(0, 0, 0, 0);
    finished->setSpacing(px(8));
    finished->addWidget(caption(QString::fromUtf16(u"Rechercher le lot à étiqueter"), m_finished));
    WhiteField *single = field(QStringLiteral("Tapez au moins 2 caractères"), m_finished);
    m_singleSearch = single->lineEdit();
    finished->addWidget(single);
    m_singleList = suggestionBox(m_finished);
    finished->addWidget(m_singleList);
    m_summary = p4vHygieneDialogLabel(QString(), 13, muted(), m_finished);
    finished->addWidget(m_summary);
    finished->addWidget(caption(QStringLiteral("Nouvelle DLC"), m_finished));
    finished->addWidget(dateField(m_finished, m_singleDlc, kFinished));
    column->addWidget(m_finished);

    m_homemade = new QWidget(body);
    auto *homemade = new QVBoxLayout(m_homemade);
    homemade->setContentsMargins(0, 0, 0, 0);
    homemade->setSpacing(px(8));
    homemade->addWidget(caption(QStringLiteral("Nom du produit fait maison"), m_homemade));
    WhiteField *name = field(QStringLiteral("Ex: Lasagnes maison"), m_homemade);
    m_product = name->lineEdit();
    homemade->addWidget(name);
    homemade->addWidget(caption(QString::fromUtf16(u"Ajouter les lots présents"), m_homemade));
    WhiteField *multi = field(QStringLiteral("Tapez au moins 2 caractères"), m_homemade);
    m_multiSearch = multi->lineEdit();
    homemade->addWidget(multi);
    m_multiList = suggestionBox(m_homemade);
    homemade->addWidget(m_multiList);
    m_chips = new QWidget(m_homemade);
    m_chipsLayout = new QGridLayout(m_chips);
    m_chipsLayout->setContentsMargins(0, 0, 0, 0);
    m_chipsLayout->setSpacing(px(6));
    homemade->addWidget(m_chips);
    homemade->addWidget(caption(QStringLiteral("Nouvelle DLC"), m_homemade));
    homemade->addWidget(dateField(m_homemade, m_multiDlc, kHomemade));
    column->addWidget(m_homemade);

    m_messageLabel = p4vHygieneErrorLabel(body);
    column->addWidget(m_messageLabel);
    m_save = p4vHygieneDialogButton(QStringLiteral("Enregistrer"), kInk, body, p4vOutlineIcon(P4VIcons::save));
    column->addWidget(m_save);

    m_singleTimer = new QTimer(this);
    m_multiTimer = new QTimer(this);
    for (QTimer *timer : {m_singleTimer, m_multiTimer}) {
        // Single shot with a restart on each edit: the search runs once typing has paused for
        // kSearchPauseMs, not for each character.
        timer->setSingleShot(true);
        timer->setInterval(kSearchPauseMs);
    }
    connect(m_singleTimer, &QTimer::timeout, this, [this] { runSearch(true); });
    connect(m_multiTimer, &QTimer::timeout, this, [this] { runSearch(false); });
    connect(m_singleSearch, &QLineEdit::textChanged, this, &DashboardEtiquetageDlcDialog::onSingleSearchChanged);
    connect(m_multiSearch, &QLineEdit::textChanged, this, &DashboardEtiquetageDlcDialog::onMultiSearchChanged);
    connect(m_singleList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const size_t row = size_t(m_singleList->row(item));
        // redraw fills the list in the order of the vector, so the list row is the index of the
        // batch. The batch is copied because pickSingle clears the vector it comes from.
        if (row < m_singleSuggestions.size())
            pickSingle(boost::json::object(m_singleSuggestions[row]));
    });
    connect(m_multiList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const size_t row = size_t(m_multiList->row(item));
        if (row < m_multiSuggestions.size())
            addMulti(boost::json::object(m_multiSuggestions[row]));
    });
    // First draw: hides the page of the other kind and gives the save button its handler, which is
    // set nowhere else.
    redraw();
}

DashboardEtiquetageDlcDialog::~DashboardEtiquetageDlcDialog()
{
    // No search starts once the dialog is going.
    m_singleTimer->stop();
    m_multiTimer->stop();
}

QLineEdit *DashboardEtiquetageDlcDialog::dlcField(const QString &kind) const
{
    return kind == kHomemade ? m_multiDlc : m_singleDlc;
}

QPushButton *DashboardEtiquetageDlcDialog::kindToggle(const QString &kind) const
{
    return kind == kHomemade ? m_homemadeToggle : m_finishedToggle;
}

bool DashboardEtiquetageDlcDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The whole field acts as a button, not just its icon. Returning true keeps the release from
    // the line edit.
    if (event->type() == QEvent::MouseButtonRelease && (watched == m_singleDlc || watched == m_multiDlc)) {
        pickDlcDate(watched->property("dlcKind").toString());
        return true;
    }
    return WhiteSiteDialog::eventFilter(watched, event);
}

QListWidget *DashboardEtiquetageDlcDialog::suggestions(const QString &kind) const
{
    return kind == kHomemade ? m_multiList : m_singleList;
}

QString DashboardEtiquetageDlcDialog::summary() const
{
    // isVisibleTo ignores whether the dialog itself is on screen, but it does count a hidden page:
    // with the homemade kind the result is empty even while a batch is chosen.
    return m_summary->isVisibleTo(this) ? m_summary->text() : QString();
}

bool DashboardEtiquetageDlcDialog::searchPending(const QString &kind) const
{
    // True during the typing pause only; once the timer has fired and the request is running, this
    // is false.
    return (kind == kHomemade ? m_multiTimer : m_singleTimer)->isActive();
}

void DashboardEtiquetageDlcDialog::setKind(const QString &kind)
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Any value other than homemade falls back to finished. The chosen batch, the added lots and
    // the typed texts survive a change of kind; just the suggestions are dropped.
    m_kind = kind == kHomemade ? kHomemade : kFinished;
    m_singleSuggestions.clear();
    m_multiSuggestions.clear();
    redraw();
}

void DashboardEtiquetageDlcDialog::onSingleSearchChanged()
{
    m_singleTimer->stop();
    if (m_kind != kFinished) {
        m_singleSuggestions.clear();
        redraw();
        return;
    }
    const QString text = m_singleSearch->text().trimmed();
    // Text that still equals the chosen lot, whatever its case, keeps the choice and starts no
    // search. This is the path taken when pickSingle writes the lot into the field.
    if (m_chosen) {
        const QString lot = textOf(*m_chosen, "lot");
        if (!lot.isEmpty() && lot.compare(text, Qt::CaseInsensitive) == 0) {
            m_singleSuggestions.clear();
            redraw();
            return;
        }
    }
    // Any other text drops the choice, so save can't send a batch that no longer matches what the
    // field shows. One character clears the suggestions; from two on, the old ones stay listed
    // until the reply comes.
    m_chosen.reset();
    if (text.size() >= 2)
        m_singleTimer->start();
    else
        m_singleSuggestions.clear();
    redraw();
}

void DashboardEtiquetageDlcDialog::onMultiSearchChanged()
{
    m_multiTimer->stop();
    // Returns without a redraw, so the current suggestions stay on screen until the new reply
    // replaces them.
    if (m_kind == kHomemade && m_multiSearch->text().trimmed().size() >= 2) {
        m_multiTimer->start();
        return;
    }
    m_multiSuggestions.clear();
    redraw();
}

// Each kind counts its own searches, so one kind's search does not cancel the other's. The client
// is held in a local copy because the dialog may be gone before the request ends.
QCoro::Task<> DashboardEtiquetageDlcDialog::runSearch(bool single)
{
    QPointer<DashboardEtiquetageDlcDialog> self(this);
    const int number = single ? ++m_singleNumber : ++m_multiNumber;
    const QString text = (single ? m_singleSearch : m_multiSearch)->text().trimmed();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    std::vector<boost::json::object> batches;
    try {
        batches = co_await client->hygieneSearchLots(text);
    } catch (...) {
        // A failed search shows as an empty list and leaves the message line alone.
        batches.clear();
    }
    // Drops the reply when a newer search of this kind has started. If search 1 for "ab" answers
    // after search 2 for "abc" began, its number 1 differs from the counter's 2 and the list is
    // left to search 2. The test of self must come first, as the counters are members.
    if (!self || (single ? self->m_singleNumber : self->m_multiNumber) != number)
        co_return;
    if (P4VDialogRoute *route = P4VDialogRoute::of(self); route && route->isClosing())
        co_return;
    self->showSuggestions(single, std::move(batches));
}

void DashboardEtiquetageDlcDialog::showSuggestions(bool single, std::vector<boost::json::object> batches)
{
    (single ? m_singleSuggestions : m_multiSuggestions) = std::move(batches);
    redraw();
}

// A batch without a lot is ignored, because save needs the lot to identify it.
void DashboardEtiquetageDlcDialog::pickSingle(const boost::json::object &batch)
{
    const QString lot = textOf(batch, "lot");
    if (lot.isEmpty())
        return;
    // Must be set before setText: the text change calls onSingleSearchChanged at once, and without
    // a matching choice that would reset m_chosen and start a new search.
    m_chosen = batch;
    m_singleSearch->setText(lot);
    m_singleSuggestions.clear();
    m_message.clear();
    redraw();
}

void DashboardEtiquetageDlcDialog::addMulti(const boost::json::object &batch)
{
    const QString lot = textOf(batch, "lot");
    if (lot.isEmpty())
        return;
    // Lots are unique regardless of case: with "AB12" added, "ab12" changes nothing, and the
    // search text and suggestions stay as they are.
    for (const QString &known : m_batches)
        if (known.trimmed().compare(lot, Qt::CaseInsensitive) == 0)
            return;
    m_batches << lot;
    m_multiSuggestions.clear();
    // Emptying the field runs onMultiSearchChanged, which also stops a search still waiting on its
    // timer.
    m_multiSearch->clear();
    m_message.clear();
    redraw();
}

void DashboardEtiquetageDlcDialog::removeBatch(const QString &batch)
{
    m_batches.removeAll(batch);
    redraw();
}

void DashboardEtiquetageDlcDialog::setDlc(const QString &kind, const QDate &day)
{
    // p4vDisplayDay takes a date with a time, so the day is passed at midnight.
    dlcField(kind)->setText(p4vDisplayDay(QDateTime(day, QTime(0, 0))));
    m_message.clear();
    redraw();
}

// kind is taken by value: it is used again after the wait, when a reference to the caller's string
// could be dangling.
QCoro::Task<> DashboardEtiquetageDlcDialog::pickDlcDate(QString kind)
{
    QPointer<DashboardEtiquetageDlcDialog> self(this);
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Opens on the date already in the field, or on today when the field is empty or unreadable.
    const QDate initial = parseDlcDate(dlcField(kind)->text()).value_or(QDate::currentDate());
    const P4VDialogBuilder builder = [initial]() -> QWidget * {
        auto *calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("dlcCalendar"));
        calendar->setDateRange(QDate(2020, 1, 1), QDate(2100, 12, 31));
        calendar->setSelectedDate(initial);
        calendar->setStyleSheet(QStringLiteral("background:white;color:#06070B;"));
        // activated answers the Enter key and clicked the mouse; either one closes the calendar
        // with the day as its result.
        QObject::connect(calendar, &QCalendarWidget::activated, calendar, [calendar](QDate day) {
            if (P4VDialogRoute *route = P4VDialogRoute::of(calendar))
                route->pop(day);
        });
        QObject::connect(calendar, &QCalendarWidget::clicked, calendar, [calendar](QDate day) {
            if (P4VDialogRoute *route = P4VDialogRoute::of(calendar))
                route->pop(day);
        });
        return calendar;
    };
    const std::optional<QDate> chosen = co_await p4vShowDialog<QDate>(this, builder);
    // Closing the calendar without a day leaves the field as it was.
    if (!self || !chosen)
        co_return;
    self->setDlc(kind, *chosen);
}

// Checks the date first, then what the kind requires, and sends the form only when both hold. On
// success the order is afterSave, then onSaved, then closing.
QCoro::Task<> DashboardEtiquetageDlcDialog::save()
{
    // m_busy is cleared only after a failure. After a success it stays set while afterSave runs,
    // so a second press can't save the label twice.
    if (m_busy)
        co_return;
    QPointer<DashboardEtiquetageDlcDialog> self(this);
    const QString dlc = normalizeDlc(dlcField(m_kind)->text());
    P4VDlcLabelForm form;
    form.kind = m_kind;
    form.dlc = dlc;
    if (!isValidDlc(dlc)) {
        m_message = QStringLiteral("Nouvelle DLC invalide (JJ/MM/AAAA).");
    } else if (m_kind == kFinished) {
        // The lot comes from the batch picked in the list, never from the typed text, and its
        // checkpoint becomes the product name.
        form.selectedLot = m_chosen ? textOf(*m_chosen, "lot") : QString();
        form.product = m_chosen ? textOf(*m_chosen, "checkpoint") : QString();
        if (form.selectedLot.isEmpty())
            m_message = QStringLiteral("Sélectionnez un lot depuis la liste.");
    } else {
        form.product = m_product->text().trimmed();
        // The lots are optional for a homemade product; the name alone is required besides the
        // date.
        form.lots = m_batches;
        if (form.product.isEmpty())
            m_message = QStringLiteral("Nom du produit fait maison obligatoire.");
    }
    // Tests the conditions again rather than m_message, which may still hold the text of an
    // earlier failed attempt.
    if (!isValidDlc(dlc) || (m_kind == kFinished ? form.selectedLot.isEmpty() : form.product.isEmpty())) {
        redraw();
        co_return;
    }
    m_busy = true;
    m_message.clear();
    redraw();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    boost::json::object reply;
    QString failure;
    try {
        reply = co_await client->hygieneSaveDlcLabel(form);
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QString::fromUtf16(u"Impossible d’enregistrer.");
    }
    // Once the dialog is gone or closing, nothing more happens here: neither afterSave nor onSaved
    // runs.
    if (!self || (P4VDialogRoute::of(self) && P4VDialogRoute::of(self)->isClosing()))
        co_return;
    if (!failure.isEmpty()) {
        m_busy = false;
        m_message = failure;
        redraw();
        co_return;
    }
    // Copied into the coroutine's own frame so that the callback, and whatever it captured,
    // outlives the dialog if that is destroyed during the wait.
    const auto afterSave = m_afterSave;
    if (afterSave)
        co_await afterSave();
    if (!self || (P4VDialogRoute::of(self) && P4VDialogRoute::of(self)->isClosing()))
        co_return;
    // Has to run before the close, because the opener reads the result as soon as the dialog has
    // ended.
    if (const auto onSaved = self->m_onSaved)
        onSaved(reply);
    p4vCloseHygieneDialog(self);
}

// Brings every changing widget in line with the members. It can be called at any time and
// repeatedly, as it empties the lists and chips before filling them again.
void DashboardEtiquetageDlcDialog::redraw()
{
    const bool finished = m_kind == kFinished;
    m_finished->setVisible(finished);
    m_homemade->setVisible(!finished);
    m_finishedToggle->setChecked(finished);
    m_homemadeToggle->setChecked(!finished);

    for (auto [list, batches] : {std::pair{m_singleList, &m_singleSuggestions}, std::pair{m_multiList, &m_multiSuggestions}}) {
        list->clear();
        for (const boost::json::object &batch : *batches)
            list->addItem(p4vDlcSuggestionText(batch));
        list->setVisible(!batches->empty());
    }
    const QString summary = m_chosen ? p4vDlcBatchSummary(*m_chosen) : QString();
    m_summary->setText(summary);
    m_summary->setVisible(!summary.isEmpty());

    // takeAt hands over the layout item, which is deleted here, but not its widget. The chip goes
    // through deleteLater because redraw may be running inside that chip's own clicked signal, by
    // way of removeBatch.
    while (QLayoutItem *item = m_chipsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_batches.size(); ++i) {
        const QString batch = m_batches[i];
        auto *chip = new QToolButton(m_chips);
        chip->setObjectName(QStringLiteral("dlcChip"));
        chip->setText(batch + QString::fromUtf16(u"  ✕"));
        chip->setAccessibleName(batch);
        chip->setStyleSheet(QStringLiteral("QToolButton{background:#E6E6E7;color:#06070B;border-radius:12px;padding:4px 10px;}"));
        connect(chip, &QToolButton::clicked, this, [this, batch] { removeBatch(batch); });
        // Three chips to a row: index 4 lands in row 1, column 1.
        m_chipsLayout->addWidget(chip, i / 3, i % 3, Qt::AlignLeft);
    }
    m_chips->setVisible(!m_batches.isEmpty());
    p4vShowHygieneError(m_messageLabel, m_message);
    p4vSetHygieneButton(m_save, m_busy, QStringLiteral("Enregistrer"), [this] { save(); });
}

QCoro::Task<> openDashboardEtiquetageDlcModal(HomeShell &shell)
{
    QPointer<HomeShell> self(&shell);
    if (!shell.isVisible())
        co_return;
    // The pass lives in this coroutine's frame, so it is held through the dialog and the label
    // preview and given up when the coroutine ends.
    std::optional<P4VHaccpOpenerGuard::Pass> pass = shell.attachment<P4VHaccpOpenerGuard>().enter(QStringLiteral("dlc"));
    if (!pass)
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = shell.sharedClient();
    if (!client)
        co_return;
    // Shared with the dialog's callback, so it stays valid whichever of the two ends first. It
    // stays empty when the dialog is closed without a save, and no preview opens then.
    auto result = std::make_shared<std::optional<boost::json::object>>();
    const P4VDialogBuilder builder = [self, client, result]() -> QWidget * {
        auto *dialog = new DashboardEtiquetageDlcDialog(client, [self]() -> QCoro::Task<> {
            if (self)
                co_await self->refreshDashboard(true);
        });
        dialog->setOnSaved([result](boost::json::object reply) { *result = std::move(reply); });
        return dialog;
    };
    QCoro::Task<> shown = p4vShowHygieneDialog(self, builder);
    co_await shown;
    if (!self || !self->isVisible() || !*result)
        co_return;
    const boost::json::value &data = p4vMember(**result, "data");
    if (!data.is_object())
        co_return;
    // Copies the label out of the reply, so the preview gets an object of its own to take over.
    boost::json::object label = data.as_object();
    co_await openDlcLabelPrintModal(*self, std::move(label));
}
