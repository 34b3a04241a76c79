#pragma once
// The losses page (shell page 8): three headline cards and the lists of unavailable platforms,
// unavailable articles and unpaid orders of the shell's loss period. It holds no data: the shell
// loads the losses and owns the period; the page draws what it is given.

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "api/perte_records.h"
#include "dashboard/page_body.h"

class HomeShell;
class QScrollArea;

class PerteTab : public QWidget {
    Q_OBJECT
public:
    struct Params {
        bool loading = false;
        QString error;
        std::optional<P4VPerteResult> result;
        QString periodLabel;
        std::function<void()> onOpenPeriod;
        std::function<void()> onRetry;
    };
    explicit PerteTab(Params params, QWidget *parent = nullptr);
    // The page of a shell: it follows the shell's losses from then on.
    static PerteTab *forShell(HomeShell &shell);

    const Params &params() const { return m_params; }
    void setParams(Params params);
    int rebuildCount() const { return m_rebuilds; }
    QScrollArea *scrollArea() const { return m_body.scrollArea(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QString layoutSignature() const;
    double pageWidth() const;
    QWidget *buildHeadline(double width);
    QWidget *buildLists(double width);

    Params m_params;
    DashboardPageBody m_body;
    QString m_signature;
    int m_rebuilds = 0;
};

// The page's parameters from the shell's losses.
PerteTab::Params p4vPerteTabParams(HomeShell &shell);
