#pragma once
// The settings form kit: the cards, grid, fields, choice fields, check rows, buttons and badges
// of every settings page, also built by the kitchen's settings, the catalogue's zone checks and a
// few order screens. The controls keep no state of their own beyond what the caller gives them:
// the caller changes a value with the setters and hears about user actions through callbacks.
// Sizes are logical pixels, drawn at the display scale.

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QLayout>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/icons.h"
#include "core/settings_icon_button.h"
#include "core/settings_rules.h"

class P4VIcon;
class PageTitle;
class QLabel;
class QLineEdit;

// Colours of the settings controls, from the theme in force.
struct P4VSettingsColors {
    QColor pageBackground;
    QColor outline;
    QColor onSurface;
    QColor muted;   // on-surface-variant, else on-surface
    QColor surface;
};
P4VSettingsColors p4vSettingsColors();
// The colours a control draws with where it sits (the light theme's under p4vUseLightTheme).
P4VSettingsColors p4vSettingsColors(const QWidget *widget);

// ---- `_SettingsSectionCard` ----------------------------------------------------------------

// A titled card: the title (and the header action when given), a 2 px rule, then the child.
class SettingsSectionCard : public P4VCard {
    Q_OBJECT
public:
    SettingsSectionCard(const QString &title, QWidget *child, QWidget *action = nullptr, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    PageTitle *titleLabel() const { return m_titleLabel; }
    QWidget *action() const { return m_action; }
    QWidget *body() const { return m_body; }

private:
    QString m_title;
    PageTitle *m_titleLabel = nullptr;
    QWidget *m_action = nullptr;
    QWidget *m_body = nullptr;
};

// ---- `_SettingsResponsiveGrid` -------------------------------------------------------------

// Rows of equal columns (1 on phone-sized windows, 3 from a 1060 px window, else 2), 10 px apart;
// a short last row is padded with empty cells, and each row is as high as its tallest child.
class P4VSettingsGridLayout : public QLayout {
public:
    P4VSettingsGridLayout(int wideColumns, int mediumColumns, QWidget *parent = nullptr);
    ~P4VSettingsGridLayout() override;

    int columns() const;
    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    // Places the items when apply, and answers the height the rows take.
    int arrange(const QRect &rect, bool apply) const;

    std::vector<QLayoutItem *> m_items;
    int m_wideColumns;
    int m_mediumColumns;
};

class SettingsResponsiveGrid : public QWidget {
    Q_OBJECT
public:
    explicit SettingsResponsiveGrid(const QList<QWidget *> &children = {}, int wideColumns = 3, int mediumColumns = 2,
                                    QWidget *parent = nullptr);
    // Replaces the children and shows them; the old ones are hidden and stay their owner's.
    void setChildren(const QList<QWidget *> &children);
    QList<QWidget *> children() const { return m_children; }
    int columns() const { return m_layout->columns(); }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    P4VSettingsGridLayout *m_layout;
    QList<QWidget *> m_children;
    QPointer<QWidget> m_watchedWindow;
};

// ---- `_SettingsField` ----------------------------------------------------------------------

class SettingsField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString text;
        Qt::InputMethodHints keyboard = Qt::ImhNone; // the keyboard kind; none: plain text
        P4VTextInputFormatters formatters;
        bool masked = false;
        QString hint;
        std::optional<P4VGlyph> leadingIcon;
        std::function<void(const QString &text)> onChanged; // every user edit
    };
    explicit SettingsField(Options options, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QLabel *label() const { return m_label; }
    QString text() const;
    // Sets the text as the program's (no onChanged).
    void setText(const QString &text);

private:
    void edited(const QString &text);
    void restyle();

    Options m_options;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    P4VIcon *m_icon = nullptr;
    P4VTextEditingValue m_value;
};

// ---- `_SettingsSelect` and `_SettingsModalSelect` ------------------------------------------

// The tappable box of the choice fields.
class P4VSelectBox : public P4VPaintedButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor text;
        QColor chevron;
        double radius = 8;
        double chevronSize = 17;
        double height = 36;
        Qt::Alignment alignment = Qt::AlignLeft;
        bool themed = true; // colours from the theme at every paint
    };
    P4VSelectBox(Look look, std::function<void()> onTap, QWidget *parent = nullptr);
    void setShownText(const QString &text);
    void setLook(const Look &look);
    void setTapsBlocked(bool blocked);
    bool tapsBlocked() const { return m_blocked; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool acceptsTaps() const override { return hasOnTap() && !m_blocked; }
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    bool m_blocked = false;
};

class SettingsSelect : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString value;
        double height = 36;
        std::vector<P4VModalSelectItem> items; // text values
        std::function<void(const QString &value)> onChanged;
        std::optional<Qt::Alignment> alignment;
        QWidget *trailing = nullptr;
    };
    explicit SettingsSelect(Options options, QWidget *parent = nullptr);

    QString value() const { return m_options.value; }
    QString effectiveValue() const;
    QString shownText() const;
    const std::vector<P4VModalSelectItem> &items() const { return m_options.items; }
    void setValue(const QString &value);
    void setItems(std::vector<P4VModalSelectItem> items);
    // A pointer blocker over the field: taps do nothing (the field has no disabled look).
    void setTapsBlocked(bool blocked);
    P4VSelectBox *box() const { return m_box; }
    QLabel *label() const { return m_label; }
    // Opens the picker as a tap does; completes when it is closed.
    QCoro::Task<> openPicker();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void restyle();
    Options m_options;
    QLabel *m_label = nullptr;
    P4VSelectBox *m_box = nullptr;
};

// The choice field of the light modal forms: fixed colours whatever the theme.
class SettingsModalSelect : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString value;
        bool enabled = true;
        std::vector<P4VModalSelectItem> items; // never empty
        std::function<void(const QString &value)> onChanged;
    };
    explicit SettingsModalSelect(Options options, QWidget *parent = nullptr);

    QString value() const { return m_options.value; }
    QString shownText() const;
    void setValue(const QString &value);
    P4VSelectBox *box() const { return m_box; }
    QLabel *label() const { return m_label; }
    QCoro::Task<> openPicker();

    static QColor labelColor() { return QColor::fromRgba(0x9906070B); }
    static QColor fillColor() { return QColor::fromRgba(0xFFE6E6E7); }
    static QColor textColor() { return QColor::fromRgba(0xFF06070B); }

private:
    void refresh();
    Options m_options;
    QLabel *m_label = nullptr;
    P4VSelectBox *m_box = nullptr;
};

// ---- `_SettingsColorField` -----------------------------------------------------------------

class SettingsColorField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString text;
        QColor fallback;
        std::function<void(const QString &text)> onChanged;
        QString placeholder;
    };
    explicit SettingsColorField(Options options, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    // The colour the swatch shows now.
    QColor swatchColor() const;

private:
    void restyle();
    Options m_options;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QWidget *m_swatch = nullptr;
};

// ---- buttons -------------------------------------------------------------------------------

// `_SettingsSaveButton`: the filled save button of a card, as wide as its space; busy: a ring only.
class SettingsSaveButton : public P4VPaintedButton {
    Q_OBJECT
public:
    SettingsSaveButton(const QString &label, std::optional<P4VGlyph> icon, bool busy, std::function<void()> onTap,
                       QWidget *parent = nullptr);
    void setBusyState(bool busy);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool acceptsTaps() const override { return hasOnTap() && !isBusy(); }
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::optional<P4VGlyph> m_icon;
};

// `_SettingsAddButton`: the "add" action of a card header; without a callback it is disabled.
class SettingsAddButton : public CardHeaderAction {
    Q_OBJECT
public:
    SettingsAddButton(std::function<void()> onTap, const QString &label, QWidget *parent = nullptr);
    // None: disabled again.
    void setOnTapAction(std::function<void()> onTap);
};

// ---- check rows ----------------------------------------------------------------------------

// What the two check rows share: the rounded 18 px box, the label, checked and tap state.
class P4VCheckRow : public P4VPaintedButton {
    Q_OBJECT
public:
    struct Look {
        double padH = 10, padV = 8;
        double labelSize = 13;
        double lineHeight = 1.35;
        int maxLines = 0;       // 0: no limit
        bool textMark = false;  // "✓" in place of the check icon
        bool hugWidth = false;  // takes only the width it needs
        double radius = 10;
    };
    P4VCheckRow(const QString &label, bool checked, std::function<void()> onTap, Look look, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    // Sets what the row shows (the row never toggles itself).
    void setState(bool checked, std::function<void()> onTap);
    // Fixed colours in place of the theme's (none: the theme's).
    void setColors(std::optional<P4VSettingsColors> colors);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF labelRect(double width) const;
    QString shownLabel(double width) const;
    QString m_label;
    Look m_look;
    std::optional<P4VSettingsColors> m_colors;
};

// `_SettingsPrintCheck`: the check row of the settings pages.
class SettingsPrintCheck : public P4VCheckRow {
    Q_OBJECT
public:
    SettingsPrintCheck(const QString &label, bool checked, std::function<void()> onTap, QWidget *parent = nullptr);
};

// `_SiteCommandCheck`: the same with a text mark, compact and wrapping forms.
class SiteCommandCheck : public P4VCheckRow {
    Q_OBJECT
public:
    SiteCommandCheck(const QString &label, bool checked, std::function<void()> onTap, bool compact = false,
                     bool wrap = false, QWidget *parent = nullptr);
};

// ---- `_SmallStatusBadge` -------------------------------------------------------------------

class SmallStatusBadge : public QWidget {
    Q_OBJECT
public:
    SmallStatusBadge(const QString &label, const QColor &color, std::optional<QColor> backgroundBase = std::nullopt,
                     QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    QColor fill() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_color;
    std::optional<QColor> m_base;
};

// The muted 12 px note of the settings cards (line height 1.35), plain text, wrapping.
QLabel *p4vSettingsNote(const QString &text, QWidget *parent = nullptr);
