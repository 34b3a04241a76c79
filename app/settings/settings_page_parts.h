#pragma once
// What the settings pages share beyond the core kit: a request's answer or its failure's French
// text, the centred message of a failed load, a picture picked from the file selector, and the
// rules and one-line text cells of their tables.

#include <functional>
#include <optional>

#include <boost/json/object.hpp>
#include <QByteArray>
#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class P4VElidedLabel;
class P4VProgressRing;
class QLabel;
class QScrollArea;
class SettingsResponsiveGrid;
class QVBoxLayout;
namespace p4v::engine {
class FileSelectorPlugin;
}

namespace settings {

// A server answer, or the failure's French text.
struct Outcome {
    boost::json::object answer;
    std::optional<QString> failure;
};
QCoro::Task<Outcome> outcomeOf(QCoro::Task<boost::json::object> request, QString fallback);
// The same for a request without an answer: the failure's text, none on success.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> request, QString fallback);

// A failed load: its message centred (plain text, 14 px), with a "Réessayer" button below it when
// there is a retry.
struct LoadErrorView {
    QWidget *view = nullptr;
    QLabel *label = nullptr;
};
LoadErrorView loadErrorView(const QString &labelName, std::function<void()> retry);

// The frame of a settings page of cards, laid out in the page: the first load's spinner, the
// failed load's message with "Réessayer" (its text follows the theme), and the scrolling
// responsive grid (3 or 2 columns) that holds the cards.
struct PageFrame {
    P4VProgressRing *spinner = nullptr;
    QWidget *errorView = nullptr;
    QLabel *errorLabel = nullptr;
    QScrollArea *scroll = nullptr;
    SettingsResponsiveGrid *grid = nullptr;
};
PageFrame pageFrame(QWidget *page, const QString &errorLabelName, const QString &scrollName, std::function<void()> retry);
// The scrolling column of a settings page: a transparent scroll area whose column (10 px around,
// ending in a stretch) takes the page's cards at its top.
struct PageScroll {
    QScrollArea *area = nullptr;
    QVBoxLayout *column = nullptr;
};
PageScroll pageScroll(const QString &objectName);

// A PNG or JPEG picked from the file selector. The context is handed to the selector only: the
// caller checks that it is still there once this completes.
struct PickedPicture {
    enum class Outcome { picked, cancelled, failed };
    Outcome outcome = Outcome::failed;
    QByteArray bytes;
};
QCoro::Task<PickedPicture> pickPicture(QWidget *context, p4v::engine::FileSelectorPlugin *selector, QString title);

// A logo picked for a page: its bytes and its data URL (the type read from the bytes). None when
// the pick was cancelled or failed; a failure shows "Impossible de charger l'image." on the
// context while it is still there. The caller checks that it is still there once this completes.
struct PickedLogo {
    QByteArray bytes;
    QString dataUrl;
};
QCoro::Task<std::optional<PickedLogo>> pickLogo(QWidget *context, p4v::engine::FileSelectorPlugin *selector, QString title);

// A 1 px rule in the settings' outline colour.
class TableRule : public QWidget {
public:
    TableRule();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One line of text cut with "…", sharing a row's width by its flex alone.
P4VElidedLabel *cellText(const QString &text, double size, const QColor &color, Qt::Alignment alignment = Qt::AlignLeft);

} // namespace settings
