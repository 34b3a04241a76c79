#pragma once
// The shell's pages: numbers 0..37, their titles, the permission that opens each one and what
// pull-to-refresh does on it. Pure rules over the sessions; no widgets.

#include <QList>
#include <QString>

#include "api/mobile_session.h"

// What pull-to-refresh runs on a page.
enum class P4VShellPull {
    None,                 // not wrapped for pull-to-refresh
    Orders,               // orders, not silent
    Preparation,          // preparation list, not silent
    Delivery,             // delivery list, not silent
    Dashboard,            // dashboard, not silent
    OpenOrder,            // the order open on page 4, not silent
    CallBoard,            // call board, not silent
    Losses,               // losses, not silent
    OrdersThenDashboard,  // orders not silent, then dashboard silent
    PageState,            // the page's own refresh (nothing when its state is not built)
    Wait120,              // waits 120 ms
    Wait180,              // waits 180 ms
    NotWrapped,           // page 35: returned without wrapping
};

struct P4VShellPage {
    int number = 0;
    QString title;
    QString permission; // empty: always granted (see p4vCanOpenPage for the special pages)
    P4VShellPull pull = P4VShellPull::None;
};

inline constexpr int kP4VShellFirstPage = 0;
inline constexpr int kP4VShellLastPage = 37;

// Pages 0..37 in order.
const QList<P4VShellPage> &p4vShellPages();

// Trimmed company name of the session, else "PLATEVORA".
QString p4vCompanyDisplayName(const P4VMobileSession &session);
// The trimmed company name, or the product word when it is empty.
QString p4vCompanyDisplayName(const QString &companyName);

// The title of a page; outside 0..37 the company display name of the shell's own session.
QString p4vShellPageTitle(int page, const P4VMobileSession &ownSession);
// Pages 29 and 32 both show the invoices page, with its detail title and back.
inline bool p4vIsInvoicesPage(int page)
{
    return page == 29 || page == 32;
}

P4VShellPull p4vShellPagePull(int page);

// What the permission tests need: the session the shell was opened with, the one re-read from
// the server (else the same), and whether several establishments are ready (page 35).
struct P4VShellPermissions {
    P4VMobileSession own;
    P4VMobileSession effective;
    bool multipleReadyEstablishments = false;
};

bool p4vCanOpenPage(int page, const P4VShellPermissions &permissions);

// The first page of the fallback order that may be opened; 3 when none may.
int p4vFirstAllowedPage(const P4VShellPermissions &permissions);

// Where a request for a page lands: the page itself, or the first allowed page (refused: true).
struct P4VPageSelection {
    int target = 0;
    bool refused = false;
};
P4VPageSelection p4vResolvePageSelection(int page, const P4VShellPermissions &permissions);

// A cart action whose key the permission map lacks is allowed to administrators (role "1") only.
bool p4vCanUseCartAction(const QString &key, const P4VMobileSession &effective);
