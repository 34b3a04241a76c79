/*
 * Builds the site's modal dialog frame and the controls used in it: text field, alert banner and
 * dropdown. WhiteSiteDialog settles its footer first, given or lifted off the end of the body,
 * then chooseForm picks fullscreen, sheet or centred and publishes the placement as properties,
 * and build lays out header, scrolling body and footer for that form. The fullscreen form puts its
 * page inside a CheckoutStep, which paints the background and owns the close button. Closing goes
 * through the P4VDialogRoute found around the widget. The controls report edits and choices
 * through callbacks.
 */
#include "core/site_dialog.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/kit_paint.h"
#include "core/page_title.h"
#include "core/theme.h"

namespace {

// Rounds to the nearest pixel rather than down, so a scaled size of 17.5 becomes 18.
int px(double logical)
{
    return int(std::lround(p4vScaled(logical)));
}

QColor inkAt(double opacity)
{
    return p4vWithOpacity(p4vInk(), opacity);
}

// The one child of a single-child wrapper (a plain widget whose layout holds one item and that
// has no other visible content), nullptr otherwise.
QLayoutItem *singleChild(QWidget *widget)
{
    if (!widget || !widget->layout())
        return nullptr;
    QLayout *layout = widget->layout();
    if (qobject_cast<QBoxLayout *>(layout) && static_cast<QBoxLayout *>(layout)->direction() != QBoxLayout::TopToBottom
        && layout->count() > 1)
        return nullptr;
    if (layout->count() != 1)
        return nullptr;
    // The item still belongs to the layout; callers only inspect it.
    return layout->itemAt(0);
}

bool isRowLayout(const QLayout *layout)
{
    // A null layout fails the cast and so counts as no row.
    const auto *box = qobject_cast<const QBoxLayout *>(layout);
    return box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft);
}

bool isDialogButton(const QWidget *w)
{
    return qobject_cast<const SolidSiteBtn *>(w) || qobject_cast<const OutlineSiteBtn *>(w);
}

// Column spacers are passed over, but one item that is neither such a spacer nor a button makes
// the whole row fail. A row with no button at all fails too, because remaining stays 0.
bool rowOfActionButtons(QLayout *layout)
{
    int remaining = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (p4vIsColumnSpacer(item))
            continue;
        ++remaining;
        if (!p4vIsActionButtonItem(item))
            return false;
    }
    return remaining > 0;
}

class CloseCircle : public QAbstractButton {
public:
    // A circle that is not closable stays enabled: it keeps its look, ignores clicks, shows no
    // pressed tint and is not registered as the dialog's close action.
    CloseCircle(bool closable, std::function<void()> onTap, QWidget *parent)
        : QAbstractButton(parent), m_closable(closable)
    {
        setFixedSize(px(32), px(32));
        setCursor(closable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(QStringLiteral("Fermer"));
        setToolTip(QStringLiteral("Fermer"));
        if (closable)
            p4vSetDialogCloseAction(this);
        // onTap is captured by copy, so the button does not depend on the caller's function object
        // staying alive.
        connect(this, &QAbstractButton::clicked, this, [this, onTap] {
            if (m_closable && onTap)
                onTap();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vFieldGrey());
        painter.drawEllipse(QRectF(rect()));
        if (isDown() && m_closable) {
            painter.setBrush(inkAt(0.08));
            painter.drawEllipse(QRectF(rect()));
        }
        const P4VIconDraw draw = p4vResolveIcon(p4vOutlineIcon(P4VIcons::close), 16, false, false, true);
        p4vPaintIcon(painter, QRectF(rect()), draw.glyph, p4vScaled(draw.size), p4vInk());
    }

private:
    bool m_closable;
};

// Body scroll view: as tall as its content up to the limit.
class BodyScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Unset means no cap; a pixel value caps the size hints below, and taller content scrolls.
    std::optional<int> limit;
    QSize sizeHint() const override
    {
        QSize s = widget() ? widget()->sizeHint() : QSize();
        // Wrapped text grows taller as it gets narrower, so once the view has a width, the height
        // is computed for that width instead of taken from the content's plain hint.
        if (widget() && widget()->hasHeightForWidth() && viewport()->width() > 0)
            s.setHeight(widget()->heightForWidth(viewport()->width()));
        if (limit)
            s.setHeight(std::min(s.height(), *limit));
        return s;
    }
    // With a limit, the minimum equals the capped content height, so the layout does not squeeze
    // the body below it. Without one the view may shrink to nothing and scroll.
    QSize minimumSizeHint() const override { return {0, limit ? std::min(sizeHint().height(), *limit) : 0}; }
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        // With a limit of 500, content 620 px tall asks for 500 and scrolls, while content 300 px
        // tall asks for 300.
        const int h = widget() ? widget()->heightForWidth(width) : 0;
        return limit ? std::min(h, *limit) : h;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A body whose content changed asks the frame for its new height.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        // QScrollArea watches its own widget through this same filter, so the base must still get
        // the event.
        return QScrollArea::eventFilter(watched, event);
    }
};

// Takes over an item already removed from its layout. A widget's item is only a holder and is
// deleted once the widget has moved; a nested layout is its own item, so it is adopted and must
// not be deleted.
QWidget *wrapFooter(QLayoutItem *item, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget *w = item->widget()) {
        layout->addWidget(w);
        delete item;
    } else if (QLayout *l = item->layout()) {
        layout->addLayout(l);
    } else {
        delete item;
    }
    return holder;
}

} // namespace

namespace {

// The alert banner is announced as an alert message named by its text.
class AlertBannerAccessible : public QAccessibleWidget {
public:
    explicit AlertBannerAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override
    {
        // The text is read from the banner at each query, so it follows setText. The cast holds
        // because the factory below creates this class for ModalAlertBanner only.
        if (t == QAccessible::Name || t == QAccessible::Description)
            return static_cast<const ModalAlertBanner *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *alertBannerAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ModalAlertBanner") && object && object->isWidgetType())
        return new AlertBannerAccessible(static_cast<QWidget *>(object));
    // Returning null tells Qt to go on looking for another interface, so other widgets keep their
    // usual one.
    return nullptr;
}

} // namespace

// ---- footer rule -----------------------------------------------------------------------------

bool p4vIsColumnSpacer(const QLayoutItem *item)
{
    // The const_cast is needed only because QLayoutItem::spacerItem is not const; nothing is
    // changed.
    const QSpacerItem *spacer = item ? const_cast<QLayoutItem *>(item)->spacerItem() : nullptr;
    if (!spacer)
        return false;
    const QSize hint = spacer->sizeHint();
    // This is the shape QVBoxLayout::addSpacing makes: addSpacing(12) gives width 0, height 12 and
    // a fixed vertical policy. A stretch has height 0 and an expanding policy, so it does not
    // count.
    return hint.width() == 0 && hint.height() > 0 && spacer->sizePolicy().verticalPolicy() == QSizePolicy::Fixed;
}

// Answers whether an item is a button, a row made up of buttons, or a wrapper around one of these.
// It and rowOfActionButtons call each other, so nested rows and wrappers are followed down to the
// buttons.
bool p4vIsActionButtonItem(QLayoutItem *item)
{
    if (!item)
        return false;
    if (QLayout *layout = item->layout())
        return isRowLayout(layout) && rowOfActionButtons(layout);
    QWidget *w = item->widget();
    if (!w)
        return false;
    // Tested before the layout checks, so a button that has a layout of its own still counts as a
    // button.
    if (isDialogButton(w) || qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w))
        return true;
    if (w->layout() && isRowLayout(w->layout()))
        return rowOfActionButtons(w->layout());
    if (QLayoutItem *child = singleChild(w))
        return p4vIsActionButtonItem(child);
    return false;
}

// Stricter than p4vIsActionButtonItem for a lone button: only the site's solid and outline buttons
// qualify, so a single QPushButton at the end of a body stays there. Inside a row the wider test
// applies, and a row of QPushButtons is accepted.
bool p4vIsFooterCandidate(QLayoutItem *item)
{
    if (!item)
        return false;
    if (QLayout *layout = item->layout())
        return isRowLayout(layout) && rowOfActionButtons(layout);
    QWidget *w = item->widget();
    if (!w)
        return false;
    if (isDialogButton(w))
        return true;
    if (w->layout() && isRowLayout(w->layout()))
        return rowOfActionButtons(w->layout());
    if (QLayoutItem *child = singleChild(w))
        return p4vIsFooterCandidate(child);
    return false;
}

// Removes the closing row of buttons from a body and gives it to the caller, who then owns the
// item. The body is left untouched whenever null is returned. For a column of text, spacer, button
// row, spacer, the search stops at the row, both spacers are deleted and only the text remains.
QLayoutItem *p4vLiftFooter(QWidget *body)
{
    // Only a body laid out directly by a top-to-bottom QVBoxLayout is searched.
    auto *column = body ? qobject_cast<QVBoxLayout *>(body->layout()) : nullptr;
    if (!column || column->direction() != QBoxLayout::TopToBottom)
        return nullptr;
    int index = column->count() - 1;
    while (index >= 0 && p4vIsColumnSpacer(column->itemAt(index)))
        --index;
    if (index < 0 || !p4vIsFooterCandidate(column->itemAt(index)))
        return nullptr;
    // Trailing spacers go, then the candidate, then the spacer just before it.
    while (column->count() - 1 > index)
        delete column->takeAt(column->count() - 1);
    QLayoutItem *footer = column->takeAt(index);
    // Taking an item shifts only those after it, so index - 1 still points at the item that stood
    // before the footer.
    if (index > 0 && p4vIsColumnSpacer(column->itemAt(index - 1)))
        delete column->takeAt(index - 1);
    return footer;
}

// ---- WhiteSiteDialog -------------------------------------------------------------------------

double WhiteSiteDialog::bodyHeightLimit(bool fitToScreen, double windowHeight)
{
    // With fitToScreen, 144 is taken off the window height and the result is held between 0 and
    // 500: a window of 600 gives 456, one of 800 gives 500 and one of 100 gives 0.
    if (!fitToScreen)
        return 500;
    // No on-screen keyboard or safe-area insets on the desktop.
    return std::clamp(windowHeight - 144, 0.0, 500.0);
}

WhiteSiteDialog::WhiteSiteDialog(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    // A missing child becomes an empty widget, so the rest of the class can use m_body without a
    // null test.
    m_body = m_options.child ? m_options.child : new QWidget;
    QWidget *footer = m_options.footer;
    // A footer that was passed in wins; the body is searched only when there is none and
    // liftFooter asks for it.
    if (!footer && m_options.liftFooter) {
        if (QLayoutItem *lifted = p4vLiftFooter(m_body))
            footer = wrapFooter(lifted, this);
    }
    m_footerArea = footer;
    if (m_footerArea) {
        // The footer's one filled button is the dialog's main action (Enter).
        const QList<SolidSiteBtn *> filled = m_footerArea->findChildren<SolidSiteBtn *>();
        // findChildren does not include the widget it is called on, so a footer that is itself the
        // filled button needs its own test. With two or more filled buttons none is made the main
        // action.
        if (auto *self = qobject_cast<SolidSiteBtn *>(m_footerArea); self && filled.isEmpty())
            p4vSetDialogMainAction(self);
        else if (filled.size() == 1)
            p4vSetDialogMainAction(filled.first());
    }
    // The form must be known before build, which lays out fullscreen differently. The limit update
    // inside chooseForm does nothing yet because the scroll view does not exist; build repeats it.
    chooseForm();
    build();
}

// Runs at construction and again after each change of parent. Fullscreen depends on the options
// alone, so a later run can only switch between sheet and centred, which share one layout, and
// nothing has to be rebuilt.
void WhiteSiteDialog::chooseForm()
{
    Form form = Form::centered;
    if (m_options.fullscreen)
        form = Form::fullscreen;
    else if (m_options.asBottomSheet ? *m_options.asBottomSheet : p4vIsPhone(parentWidget() ? parentWidget() : this))
        form = Form::sheet;
    m_form = form;
    const P4VDialogPlacement placement = form == Form::fullscreen ? P4VDialogPlacement::fill
                                         : form == Form::sheet    ? P4VDialogPlacement::bottomSheet
                                                                  : P4VDialogPlacement::centered;
    // The placement, corner radius and sheet width are left on the widget as dynamic properties,
    // for code that does not know this class. Setting an invalid QVariant removes a property,
    // which clears values left by an earlier run.
    setProperty("p4vDialogPlacement", int(placement));
    if (form == Form::fullscreen)
        setProperty("p4vDialogFrameRadius", QVariant());
    else
        setProperty("p4vDialogFrameRadius", 14.0);
    // Only a sheet in a window that is not phone-sized gets a width of its own.
    if (form == Form::sheet && !p4vIsPhone(parentWidget() ? parentWidget() : this))
        setProperty("p4vDialogSheetWidth", m_options.maxWidth);
    else
        setProperty("p4vDialogSheetWidth", QVariant());
    if (form == Form::centered) {
        setMaximumSize(px(m_options.maxWidth), px(m_options.maxHeight));
    } else {
        // Lifts the cap that an earlier run in the centred form may have set.
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    updateBodyLimit();
    update();
}

void WhiteSiteDialog::updateBodyLimit()
{
    // The scroll view is missing during the first chooseForm, and the fullscreen form works
    // without a limit.
    if (!m_scroll || m_form == Form::fullscreen)
        return;
    // build stores nothing but a BodyScroll in m_scroll, which makes this cast valid.
    auto *scroll = static_cast<BodyScroll *>(m_scroll);
    if (m_options.flexibleBody) {
        // A flexible body has no cap of its own: it takes the height the dialog has left and
        // scrolls within it.
        scroll->limit.reset();
        scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        const QWidget *win = window();
        const double windowHeight = win && win != this ? p4vLogical(win->height()) : 10000;
        // The window height is turned into logical units first, because the limit is computed in
        // them, and px scales the result back to pixels.
        scroll->limit = px(bodyHeightLimit(m_options.fitToScreen, windowHeight));
        scroll->setMaximumHeight(*scroll->limit);
    }
    scroll->updateGeometry();
}

void WhiteSiteDialog::build()
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    auto *scroll = new BodyScroll(this);
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the width of the view, so long text wraps; the horizontal scroll bar is
    // off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *bodyPad = new QWidget;
    bodyPad->setAutoFillBackground(false);
    auto *bodyLayout = new QVBoxLayout(bodyPad);
    bodyLayout->setContentsMargins(px(14), 0, px(14), px(14));
    bodyLayout->addWidget(m_body);
    bodyLayout->addStretch(1); // a body shorter than its view stays at the top
    scroll->setWidget(bodyPad);
    // setWidget turns background filling on; the frame's white shows through instead.
    bodyPad->setAutoFillBackground(false);

    if (m_form == Form::fullscreen) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(0);
        pageLayout->addWidget(p4vCheckoutStepTitle(m_options.title, page));
        pageLayout->addSpacing(px(12));
        // Neither the scroll view nor the footer gets a stretch factor, so the footer follows the
        // body directly and the stretch at the end takes the remaining height.
        pageLayout->addWidget(scroll);
        if (m_footerArea) {
            auto *footerBox = new QWidget(page);
            auto *fl = new QVBoxLayout(footerBox);
            fl->setContentsMargins(px(14), 0, px(14), px(14));
            fl->addWidget(m_footerArea);
            pageLayout->addWidget(footerBox);
        }
        pageLayout->addStretch(1);
        // The cap sits on the page, not on the wrapper around it, so the step can fill the window
        // while its content stays within maxWidth.
        page->setMaximumWidth(px(m_options.maxWidth));
        auto *centre = new QWidget;
        auto *cl = new QHBoxLayout(centre);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->addWidget(page);
        // The step reparents the page and brings its own close button, so no header is built in
        // this form.
        auto *step = new CheckoutStep(centre, m_options.closable, this);
        m_closeButton = step->closeButton();
        m_layout->addWidget(step);
        m_built = true;
        return;
    }

    m_layout->setContentsMargins(1, 1, 1, 1); // the 1 px border
    // Header: empty 32 box, the title, the close circle.
    auto *header = new QWidget(this);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(px(14), px(14), px(14), 0);
    hl->setSpacing(0);
    // As wide as the close circle on the other side, so the title is centred on the dialog and not
    // on the space left over.
    hl->addSpacing(px(32));
    auto *title = new PageTitle(m_options.title, P4VTextStyle{19, kP4VRegularWeight, p4vInk()}, header);
    m_title = title;
    title->setMaxLines(1);
    title->setAlignment(Qt::AlignCenter);
    // With the width ignored, a long title cannot force the dialog wider; it takes the room
    // between the two side boxes.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hl->addWidget(title, 1);
    m_closeButton = new CloseCircle(m_options.closable, [this] { closeRoute(); }, header);
    hl->addWidget(m_closeButton);
    m_layout->addWidget(header);

    if (m_options.subtitle) {
        auto *subtitle = new QLabel(*m_options.subtitle, this);
        // Plain text, so markup characters in the subtitle appear as typed.
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setWordWrap(true);
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setFont(p4vFont(14, kP4VRegularWeight, this));
        QPalette pal = subtitle->palette();
        pal.setColor(QPalette::WindowText, p4vMutedInk());
        subtitle->setPalette(pal);
        subtitle->setContentsMargins(px(14), 0, px(14), 0);
        m_layout->addWidget(subtitle);
    }
    // Divider: 2 px field grey with 12 above and below.
    m_layout->addSpacing(px(12));
    auto *divider = new QWidget(this);
    divider->setFixedHeight(px(2));
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, p4vFieldGrey());
    divider->setPalette(dp);
    m_layout->addWidget(divider);
    m_layout->addSpacing(px(12));

    // Only a flexible body gets a stretch factor and with it the spare height.
    m_layout->addWidget(scroll, m_options.flexibleBody ? 1 : 0);
    if (m_footerArea) {
        auto *footerBox = new QWidget(this);
        // paintEvent finds the footer box by this name to place the line above the buttons.
        footerBox->setObjectName(QStringLiteral("p4vDialogFooter"));
        auto *fl = new QVBoxLayout(footerBox);
        // The top margin also holds the 2 px line, which the dialog paints along the upper edge of
        // this box.
        fl->setContentsMargins(px(14), px(20), px(14), px(12));
        fl->addWidget(m_footerArea);
        m_layout->addWidget(footerBox);
        m_footerBox = footerBox;
        // Zero high while the footer shows; setFooterShown widens it to 12 when the footer is
        // hidden, matching the spacing of a dialog built without a footer.
        m_footerGap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_layout->addSpacerItem(m_footerGap);
        // Footer line: drawn in paintEvent above the footer box.
    } else {
        m_layout->addSpacing(px(12));
    }
    // m_scroll is set and in the layout by now, so the limit can take effect.
    updateBodyLimit();
    m_built = true;
}

bool WhiteSiteDialog::hasHeightForWidth() const
{
    // The fullscreen form fills its area, so its height does not depend on its width.
    return m_form != Form::fullscreen && m_layout && m_layout->hasHeightForWidth();
}

int WhiteSiteDialog::heightForWidth(int width) const
{
    // Relies on m_layout, which is set as soon as the constructor has run build.
    return m_layout->totalHeightForWidth(width);
}

QSize WhiteSiteDialog::sizeHint() const
{
    const QSize inner = m_layout ? m_layout->sizeHint() : QSize();
    if (m_form == Form::fullscreen)
        return inner;
    // The width asked for is maxWidth whatever the content wants; only the height follows the
    // layout.
    return {px(m_options.maxWidth), inner.height()};
}

void WhiteSiteDialog::setFooterShown(bool shown)
{
    // m_footerBox exists only in the sheet and centred forms with a footer; in other cases there
    // is nothing to switch.
    if (!m_footerBox || shown == footerShown())
        return;
    m_footerBox->setVisible(shown);
    // Without its footer the frame keeps the room it has when built without one.
    m_footerGap->changeSize(0, shown ? 0 : px(12), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Changing a spacer's size does not tell its layout, so the layout must be invalidated by
    // hand. updateGeometry then passes the new height on to the parent, and the repaint adds or
    // removes the footer line.
    m_layout->invalidate();
    updateGeometry();
    update();
}

bool WhiteSiteDialog::footerShown() const
{
    // isHidden rather than isVisible, because a footer is not visible before the dialog itself is
    // shown, though it has not been hidden.
    return m_footerBox && !m_footerBox->isHidden();
}

void WhiteSiteDialog::closeRoute()
{
    // Pops without a result. A dialog that is not inside a route stays as it is.
    if (P4VDialogRoute *route = P4VDialogRoute::of(this))
        route->pop();
}

void WhiteSiteDialog::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The phone test and the window height both depend on the parent, so the form chosen without
    // it may no longer fit.
    if (event->type() == QEvent::ParentChange)
        chooseForm();
}

void WhiteSiteDialog::paintEvent(QPaintEvent *)
{
    // In the fullscreen form the CheckoutStep paints the whole area.
    if (m_form == Form::fullscreen)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1 px border is drawn whole inside the widget.
    p4vPaintDialogFrame(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_form == Form::sheet);
    if (const QWidget *footer = findChild<QWidget *>(QStringLiteral("p4vDialogFooter")); footer && !footer->isHidden()) {
        // The line starts at 1 and is 2 px narrower than the dialog, which keeps it off the border
        // on both sides.
        painter.fillRect(QRectF(1, footer->geometry().top(), width() - 2, p4vScaled(2)), p4vFieldGrey());
    }
}

// Makes the dialog measure itself again after its content has changed. It works from the inside
// out, first body and footer with their containers, then the scroll view, then the dialog, so each
// outer level asks for sizes that are already fresh.
void p4vRefitDialogContent(WhiteSiteDialog *dialog)
{
    for (QWidget *part : {dialog->body(), dialog->bodyScroll() ? dialog->bodyScroll()->widget() : nullptr,
                          dialog->footerArea(), dialog->footerArea() ? dialog->footerArea()->parentWidget() : nullptr}) {
        // The footer parts are null in a dialog without a footer.
        if (!part)
            continue;
        part->updateGeometry(); // drops the size its parent's layout item kept
        if (part->layout())
            part->layout()->invalidate();
    }
    if (dialog->bodyScroll())
        dialog->bodyScroll()->updateGeometry();
    if (dialog->layout())
        dialog->layout()->invalidate();
    dialog->updateGeometry();
}

// ---- CheckoutStep ----------------------------------------------------------------------------

void WhiteSiteDialog::setTitle(const QString &title)
{
    m_options.title = title;
    if (m_title)
        m_title->setTitle(title);
}

QLabel *p4vCheckoutStepTitle(const QString &title, QWidget *parent)
{
    auto *label = new QLabel(title, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // Unlike the one-line title of the framed forms, this one wraps.
    label->setWordWrap(true);
    label->setFont(p4vFont(20, kP4VTitleWeight, parent));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, p4vInk()); // on-surface of the modal (light) theme
    label->setPalette(pal);
    return label;
}

namespace {
class StepCloseButton : public QAbstractButton {
public:
    StepCloseButton(bool closable, QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(px(36), px(36));
        setToolTip(QStringLiteral("Fermer"));
        setAccessibleName(QStringLiteral("Fermer"));
        // Here a step that cannot be closed disables the button, whereas CloseCircle stays enabled
        // and ignores the click.
        setEnabled(closable);
        setCursor(Qt::PointingHandCursor);
        p4vSetDialogCloseAction(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The dark colours apply only outside a dialog route, as routes keep the light look. The
        // route is looked up at each paint, so a button that moves into a dialog changes with it.
        const bool dark = p4vIsDarkTheme() && !P4VDialogRoute::of(this);
        const QColor bg = dark ? p4vTheme().background : p4vFieldGrey();
        const QColor fg = dark ? p4vWhite() : p4vInk();
        const double r = p4vScaled(9);
        painter.setPen(Qt::NoPen);
        painter.setBrush(bg);
        painter.drawRoundedRect(QRectF(rect()), r, r);
        if (isDown()) {
            painter.setBrush(p4vWithOpacity(fg, 0.1));
            painter.drawRoundedRect(QRectF(rect()), r, r);
        }
        const P4VIconDraw draw = p4vResolveIcon(p4vOutlineIcon(P4VIcons::close), 20, false, false, true);
        // The same colours when disabled, as the step page asks.
        p4vPaintIcon(painter, QRectF(rect()), draw.glyph, p4vScaled(draw.size), fg);
    }
};
} // namespace

CheckoutStep::CheckoutStep(QWidget *child, bool closable, QWidget *parent)
    : QWidget(parent), m_child(child), m_closable(closable)
{
    // The child must not be null; it is placed by hand in resizeEvent, since this widget has no
    // layout.
    m_child->setParent(this);
    m_close = new StepCloseButton(closable, this);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // A second check beside the disabled button, for a click triggered from code.
        if (!m_closable)
            return;
        if (P4VDialogRoute *route = P4VDialogRoute::of(this))
            route->pop();
    });
    // Keeps the button above the child, so it receives the clicks if the two overlap.
    m_close->raise();
}

void CheckoutStep::setClosable(bool closable)
{
    // The flag and the button's enabled state both guard closing and have to change together.
    m_closable = closable;
    m_close->setEnabled(closable);
}

void CheckoutStep::resizeEvent(QResizeEvent *)
{
    // The strip of 48 is made up of 8 above the button, its 36 and 4 below. The height is held at
    // 0 when the widget is lower than the strip.
    m_child->setGeometry(0, px(48), width(), std::max(0, height() - px(48)));
    // At scale 1 a width of 400 puts the button at x 356, which leaves 8 to its right.
    m_close->move(width() - px(8) - m_close->width(), px(8));
}

void CheckoutStep::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The same rule as in StepCloseButton, so the button and the page always change colours
    // together.
    const bool dark = p4vIsDarkTheme() && !P4VDialogRoute::of(this);
    painter.fillRect(rect(), dark ? p4vTheme().background : p4vFieldGrey());
}

// ---- WhiteField ------------------------------------------------------------------------------

namespace {

// While the field has focus, a press anywhere else takes the focus away (as a tap outside does).
class TapOutsideUnfocus : public QObject {
public:
    // The filter is a child of the field and is deleted with it. It listens to the field for focus
    // changes all the time and to the whole application only while the field has focus.
    explicit TapOutsideUnfocus(QWidget *field) : QObject(field), m_field(field) { field->installEventFilter(this); }
    ~TapOutsideUnfocus() override
    {
        if (m_watching)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            const bool focused = event->type() == QEvent::FocusIn;
            // An application filter sees every event in the program, so it is installed at
            // focus-in and removed at focus-out. m_watching prevents a second install or a removal
            // too many.
            if (focused && !m_watching)
                qApp->installEventFilter(this);
            else if (!focused && m_watching)
                qApp->removeEventFilter(this);
            m_watching = focused;
        } else if (m_watching && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            // isWidgetType has been tested first, because a press is also delivered to the window
            // object, which is no QWidget.
            auto *target = static_cast<QWidget *>(watched);
            // Presses on parts inside the field, such as a suffix button, leave the focus where it
            // is.
            if (target != m_field && !m_field->isAncestorOf(target) && m_field->hasFocus()) {
                if (QWidget *focus = QApplication::focusWidget())
                    focus->clearFocus();
            }
        }
        // Nothing is swallowed, so the press that ends the editing still reaches the widget it was
        // aimed at.
        return false;
    }

private:
    QWidget *m_field;
    bool m_watching = false;
};

} // namespace

void p4vUnfocusOnTapOutside(QWidget *field)
{
    // The new object is owned by the field, so there is nothing to store or delete.
    if (field)
        new TapOutsideUnfocus(field);
}

WhiteField::WhiteField(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A blank label creates no widget; m_label then stays null, which also selects the default
    // height further down.
    if (!m_options.label.trimmed().isEmpty()) {
        m_label = new QLabel(m_options.label, this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setFont(p4vFont(m_options.labelSize.value_or(14), kP4VRegularWeight, this));
        QPalette pal = m_label->palette();
        pal.setColor(QPalette::WindowText, m_options.labelColor.value_or(p4vMutedInk()));
        m_label->setPalette(pal);
        // Alignments other than left are shown centred, AlignRight included.
        m_label->setAlignment(m_options.labelAlign & Qt::AlignLeft ? Qt::AlignLeft : Qt::AlignHCenter);
        column->addWidget(m_label);
        column->addSpacing(px(6));
    }
    m_edit = new QLineEdit(m_options.text, this);
    m_edit->setPlaceholderText(m_options.hint);
    m_edit->setAlignment(m_options.textAlign | Qt::AlignVCenter);
    m_edit->setReadOnly(m_options.readOnly);
    m_edit->setEnabled(m_options.enabled);
    m_edit->setInputMethodHints(m_options.inputHints
                                | (m_options.obscureText ? Qt::ImhHiddenText | Qt::ImhNoPredictiveText : Qt::ImhNone));
    if (m_options.obscureText)
        m_edit->setEchoMode(QLineEdit::Password);
    if (m_options.validator) {
        // The edit becomes the owner of the validator, so the two are deleted together.
        m_options.validator->setParent(m_edit);
        m_edit->setValidator(m_options.validator);
    }
    m_edit->setFont(p4vFont(m_options.textSize.value_or(14), kP4VRegularWeight, this));
    // Inside a dialog route the hint keeps the muted ink even in the dark theme; outside one it
    // follows the theme.
    const bool darkOutside = p4vIsDarkTheme() && !P4VDialogRoute::of(parent);
    const QColor hint = darkOutside ? (p4vTheme().onSurfaceVariant.isValid() ? p4vTheme().onSurfaceVariant : p4vTheme().onSurface)
                                    : p4vMutedInk();
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::PlaceholderText, hint);
    pal.setColor(QPalette::Text, m_options.textColor.value_or(p4vInk()));
    m_edit->setPalette(pal);
    // Room kept free on the right so typed text does not run under the suffix: the right padding
    // becomes 40 instead of 10 at scale 1.
    const int suffixRoom = m_options.suffix ? px(30) : 0;
    // The vertical padding, %3, is used for both top and bottom; %4 is the right side and %5 the
    // left.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: %2px; "
                                         "padding: %3px %4px %3px %5px; color: %6; lineedit-password-character: 8226; }")
                              .arg(m_options.fillColor.name(QColor::HexArgb))
                              .arg(px(m_options.radius))
                              .arg(px(m_options.verticalPadding))
                              .arg(px(10) + suffixRoom)
                              .arg(px(10))
                              .arg(m_options.textColor.value_or(p4vInk()).name(QColor::HexArgb)));
    if (m_options.suffix) {
        // The suffix lies on top of the line edit in a layout of its own. At its minimum width it
        // takes 30 plus the margin of 6, which fits the 40 px of padding.
        auto *suffixLayout = new QHBoxLayout(m_edit);
        suffixLayout->setContentsMargins(0, 0, px(6), 0);
        suffixLayout->addStretch(1);
        m_options.suffix->setParent(m_edit);
        m_options.suffix->setMinimumSize(px(30), px(30));
        suffixLayout->addWidget(m_options.suffix);
    }
    // Height: the given height, at least 36; without height, 36 without label.
    if (m_options.height)
        m_edit->setFixedHeight(px(std::max(36.0, *m_options.height)));
    else if (!m_label)
        m_edit->setFixedHeight(px(36));
    // The starting text is recorded as the old value the formatters compare the first edit with.
    m_value = {m_edit->text(), int(m_edit->text().size())};
    if (m_options.onChanged || !m_options.formatters.empty()) {
        // textEdited is emitted for the user's edits but not for setText, so writing the formatted
        // text back does not start this handler again.
        connect(m_edit, &QLineEdit::textEdited, this, [this] {
            p4vFormatLineEditEdit(m_edit, m_options.formatters, m_value);
            if (m_options.onChanged) {
                // A copy is called, because the callback may delete this field and the function
                // stored in it.
                const auto onChanged = m_options.onChanged;
                onChanged(m_value.text);
            }
        });
    }
    if (m_options.onSubmitted) {
        auto onSubmitted = m_options.onSubmitted;
        // With a validator set, QLineEdit emits returnPressed only when the text is acceptable, so
        // incomplete input is not submitted.
        connect(m_edit, &QLineEdit::returnPressed, this, [this, onSubmitted] { onSubmitted(m_edit->text()); });
        p4vSetFieldSubmitsItself(m_edit);
    }
    column->addWidget(m_edit);
    // Giving focus to the whole field puts the caret in the edit.
    setFocusProxy(m_edit);
    p4vUnfocusOnTapOutside(m_edit);
}

QString WhiteField::text() const { return m_edit->text(); }
void WhiteField::setText(const QString &text)
{
    // Text set from code bypasses the formatters and onChanged. The stored value has to follow it,
    // or the next edit would be compared with the text from before.
    m_edit->setText(text);
    m_value = {text, int(text.size())};
}

// Runs one user edit through the formatters, writes the result back and keeps it in value as the
// old value of the next edit. In a phone field, typing 3 after "06 12" makes "06 123", which is
// replaced by "06 12 3" with the caret at 7.
void p4vFormatLineEditEdit(QLineEdit *edit, const P4VTextInputFormatters &formatters, P4VTextEditingValue &value)
{
    const QString text = edit->text();
    const P4VTextEditingValue typed{text, edit->cursorPosition()};
    const P4VTextEditingValue result = p4vApplyFormatters(formatters, value, typed);
    // setText moves the caret to the end and clears the undo history, so it is called only when
    // the text really differs, and the caret is set after it.
    if (result.text != text) {
        edit->setText(result.text);
        edit->setCursorPosition(result.caret);
    } else if (result.caret != typed.caret) {
        edit->setCursorPosition(result.caret);
    }
    value = result;
}
// Before the field is visible its height has not been settled by a layout, so the size hint is
// used instead.
int WhiteField::fieldHeight() const { return m_edit->height() > 0 && m_edit->isVisible() ? m_edit->height() : m_edit->sizeHint().height(); }

void WhiteField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // This happens each time the field is shown, not just the first time.
    if (m_options.autofocus)
        m_edit->setFocus(Qt::OtherFocusReason);
}

// ---- ModalAlertBanner ------------------------------------------------------------------------

ModalAlertBanner::ModalAlertBanner(const QString &text, bool warning, std::optional<P4VGlyph> icon, double iconSize,
                                   QMargins padding, QWidget *parent)
    : QWidget(parent), m_warning(warning)
{
    // The static makes the accessibility factory register once per process, with the first banner,
    // however many follow.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(alertBannerAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(px(padding.left()), px(padding.top()), px(padding.right()), px(padding.bottom()));
    row->setSpacing(px(8));
    if (icon) {
        auto *iconWidget = new P4VIcon(*icon, iconSize, tone(), this);
        row->addWidget(iconWidget, 0, Qt::AlignTop);
        row->setAlignment(Qt::AlignTop);
    }
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setFont(p4vFont(13, kP4VRegularWeight, this));
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, tone());
    m_text->setPalette(pal);
    row->addWidget(m_text, 1);
    // Kept equal to the label text here and in setText.
    setAccessibleName(text);
}

QColor ModalAlertBanner::tone() const
{
    // A colour set through setToneColor wins; until then the warning flag picks orange or red.
    if (m_toneColor.isValid())
        return m_toneColor;
    return m_warning ? p4vWarningOrange() : p4vDangerRed();
}

// Label and icons keep a copy of the colour and must be given the new one, while the background
// reads tone() when it paints. An invalid colour brings back the one chosen by the warning flag.
void ModalAlertBanner::setToneColor(const QColor &color)
{
    m_toneColor = color;
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, tone());
    m_text->setPalette(pal);
    for (P4VIcon *icon : findChildren<P4VIcon *>())
        icon->setColor(tone());
    update();
}

void ModalAlertBanner::setText(const QString &text)
{
    // Setting the same text again returns early, so it is not announced twice.
    if (text == m_text->text())
        return;
    m_text->setText(text);
    setAccessibleName(text);
    // A banner that is still hidden is not announced now; showEvent does it when the banner
    // appears.
    if (isVisible())
        announce();
}

QString ModalAlertBanner::text() const { return m_text->text(); }

void ModalAlertBanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    announce();
}

void ModalAlertBanner::announce()
{
    // Screen readers read an alert message out when it appears and each time it changes.
    ++m_announcements;
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert); // reaches the platform only while a reader is active
}

void ModalAlertBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The background is the tone at 10 percent opacity, so whatever lies behind the banner shows
    // through.
    painter.setBrush(p4vWithOpacity(tone(), 0.10));
    painter.drawRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
}

// ---- ModalDropdownField ----------------------------------------------------------------------

ModalDropdownField::ModalDropdownField(QVariant value, std::vector<P4VDropdownItem> items,
                                       std::function<void(const QVariant &)> onChanged, double height, double radius,
                                       QColor fillColor, QWidget *parent)
    : QWidget(parent), m_value(std::move(value)), m_items(std::move(items)), m_onChanged(std::move(onChanged)),
      m_height(std::max(36.0, height)), m_radius(radius), m_fill(std::move(fillColor))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a callback the field is display only: no hand cursor, no focus, and clicks and keys
    // open nothing.
    if (m_onChanged) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    setAccessibleName(shownLabel());
}

// Compares the values as QVariants, not as text as SettingsSelect does. A value that matches no
// item gives way to the first item's, but m_value keeps what was set.
QVariant ModalDropdownField::effectiveValue() const
{
    if (m_items.empty())
        return m_value;
    for (const auto &item : m_items)
        if (item.value == m_value)
            return m_value;
    return m_items.front().value;
}

QString ModalDropdownField::itemLabel(const P4VDropdownItem &item)
{
    return item.text.isEmpty() ? item.value.toString() : item.text;
}

QString ModalDropdownField::shownLabel() const
{
    const QVariant value = effectiveValue();
    for (const auto &item : m_items)
        if (item.value == value)
            return itemLabel(item);
    // Reached only when there are no items; the raw value is not shown in that case.
    return {};
}

// Changes what is shown without calling onChanged, so a callback can use it without setting itself
// off again.
void ModalDropdownField::setValue(const QVariant &value)
{
    m_value = value;
    setAccessibleName(shownLabel());
    update();
}

// Opens the picker and returns its route, or null when the field is display only or no route was
// made. A choice goes to onChanged and does not touch m_value; the field shows it after setValue.
P4VDialogRoute *ModalDropdownField::open()
{
    if (!m_onChanged)
        return nullptr;
    std::vector<P4VModalSelectItem> options;
    for (const auto &item : m_items)
        options.push_back(P4VModalSelectItem{item.value, itemLabel(item), QString()});
    P4VDialogRoute *route = p4vPushModalSelectPicker(this, effectiveValue(), options);
    if (!route)
        return nullptr;
    QPointer<ModalDropdownField> self(this);
    connect(route, &P4VDialogRoute::finished, this, [self](const QVariant &chosen) {
        // Dismissing changes nothing; a field gone meanwhile is left alone.
        if (!self || !chosen.isValid())
            return;
        // Copied before the call, because the callback may delete the field while it runs.
        auto onChanged = self->m_onChanged;
        if (onChanged)
            onChanged(chosen);
    });
    return route;
}

QSize ModalDropdownField::sizeHint() const
{
    const QFontMetricsF fm(p4vFont(14, 400, this));
    // 20 stands for the 10 px on each side, 16 for the chevron and 4 for the gap before it, as in
    // paintEvent; the other 8 are spare, so the label is not elided at its preferred width.
    return {int(fm.horizontalAdvance(shownLabel()) + p4vScaled(20 + 16 + 8 + 4)), px(m_height)};
}

QSize ModalDropdownField::minimumSizeHint() const
{
    // The field may shrink well below its label, whose text paintEvent then cuts with an ellipsis.
    return {px(60), px(m_height)};
}

void ModalDropdownField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = p4vScaled(m_radius);
    painter.setPen(hasFocus() ? QPen(inkAt(0.35), 1) : Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const P4VIconDraw chevron = p4vResolveIcon(p4vOutlineIcon(P4VIcons::chevronDown), 16, false, false, true);
    const double side = p4vScaled(chevron.size);
    const double right = width() - p4vScaled(10);
    p4vPaintIcon(painter, QRectF(right - side, (height() - side) / 2, side, side), chevron.glyph, side, p4vMutedInk());
    const QFont font = p4vFont(14, 400, this);
    painter.setFont(font);
    painter.setPen(p4vInk());
    const double left = p4vScaled(10);
    // At scale 1 with a 16 px chevron, a width of 200 leaves 160 for the text: 190 minus 16, 4 and
    // 10. Narrow fields stop at 0.
    const double room = std::max(0.0, right - side - p4vScaled(4) - left);
    painter.drawText(QRectF(left, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(shownLabel(), Qt::ElideRight, room));
}

void ModalDropdownField::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the field before letting go cancels the tap.
    if (m_onChanged && rect().contains(event->position().toPoint()))
        open();
}

void ModalDropdownField::keyPressEvent(QKeyEvent *event)
{
    if (m_onChanged && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        open();
        return;
    }
    // Other keys go to QWidget, which leaves them for the parent, so Tab and Escape keep working.
    QWidget::keyPressEvent(event);
}

P4VLabeledDropdown::P4VLabeledDropdown(QVariant value, const QString &labelText, std::vector<P4VDropdownItem> items,
                                       std::function<void(const QVariant &)> onChanged, QColor fillColor, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An empty label leaves out both the text and its gap, and m_label stays null.
    if (!labelText.isEmpty()) {
        m_label = new QLabel(labelText, this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setFont(p4vFont(12, kP4VRegularWeight, this));
        QPalette pal = m_label->palette();
        pal.setColor(QPalette::WindowText, p4vMutedInk());
        m_label->setPalette(pal);
        column->addWidget(m_label);
        column->addSpacing(px(4));
    }
    // An invalid fill colour stands for the default field grey.
    m_field = new ModalDropdownField(std::move(value), std::move(items), std::move(onChanged), 36, 8,
                                     fillColor.isValid() ? fillColor : p4vFieldGrey(), this);
    column->addWidget(m_field);
}

