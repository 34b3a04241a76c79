#pragma once
// The back office's list pages answer with HTML table rows; these pure text readers turn them into
// the catalogue records by the rows, cells and attributes the back office writes. No document
// parser: each pattern is compiled once and matched case-insensitively; a row runs from its `tr`
// start tag to the first following `</tr>`, and each field takes its first match in the row.
// The page-specific readers are static members of the page states (articles_site_state.h,
// rayons_state.h).

#include <QList>
#include <QString>

#include "inventory/inventory_records.h"

// HTML fragment to plain text: every tag becomes one space; "&nbsp;", "&amp;", "&quot;", "&#039;",
// "&lt;" and "&gt;" are decoded in that order (no other entity); white space collapses and the
// ends are trimmed.
QString inventoryStripHtml(const QString &html);

// The option rows of an options list page, in order, duplicates included.
QList<InventoryOption> inventoryParseOptionsHtml(const QString &html);

namespace p4v::inventory::detail {
// The rayon rows of a rayons list page. withColours: the rayons page's colours and border from
// the row's style (else the defaults); counts: article counts by rayon id (null: all 0).
QList<InventoryRayon> parseRayonRows(const QString &html, bool withColours, const InventoryRayonCounts *counts);
} // namespace p4v::inventory::detail
