#pragma once
// "Étiquette HACCP": the preview of a thermal process label or of a use-by date label, whose
// button has the server lay the label out and runs the returned print plan on this device, as
// tickets are printed.

#include <functional>
#include <memory>

#include <boost/json/object.hpp>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include "core/site_dialog.h"

class HomeShell;
class P4VMobileApiClient;
class SolidSiteBtn;

// Sends one label and runs the plan; shows the print notice over context while it is there.
// Fails as the label request or the plan does (nothing printed).
QCoro::Task<> printThermalLabel(QPointer<QWidget> context, std::shared_ptr<P4VMobileApiClient> client,
                                boost::json::object label);
QCoro::Task<> printDlcLabel(QPointer<QWidget> context, std::shared_ptr<P4VMobileApiClient> client,
                            boost::json::object label);

class HaccpLabelPrintDialog : public WhiteSiteDialog {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy)
    Q_PROPERTY(QStringList lines READ lines)
public:
    enum class Kind { thermal, dlc };

    static QString title() { return QString::fromUtf16(u"Étiquette HACCP"); }
    static QString printLabel() { return QStringLiteral("Imprimer l'étiquette"); }
    static QString failedText() { return QStringLiteral("Erreur d'impression"); }

    // print: runs the label's print; the dialog is busy until setBusy(false) or its close.
    HaccpLabelPrintDialog(Kind kind, const boost::json::object &label, std::function<void()> print,
                          QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    SolidSiteBtn *printButton() const { return m_button; }
    // The label box's texts, top to bottom: "ETIQUETTE HACCP", then "<label>: <value>" per line,
    // then the two footer lines.
    QStringList lines() const { return m_lines; }

    // The button's tap: starts a print unless one runs.
    void print();

private:
    struct Parts;
    static Parts makeParts(Kind kind, const boost::json::object &label);
    HaccpLabelPrintDialog(Parts parts, Kind kind, std::function<void()> print, QWidget *parent);
    void redraw();

    Kind m_kind;
    std::function<void()> m_print;
    bool m_busy = false;
    QStringList m_lines;
    SolidSiteBtn *m_button = nullptr;
};

// The previews of a label, over the shell; each completes once it has closed. The thermal one
// closes after a print; the use-by date one stays open to print the same label again.
QCoro::Task<> openThermalLabelPrintModal(HomeShell &shell, boost::json::object label);
QCoro::Task<> openDlcLabelPrintModal(HomeShell &shell, boost::json::object label);
