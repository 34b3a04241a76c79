#pragma once
// What the catalogue, the line editor and the custom article do to the order page: add a product
// (through its options dialog when it has options to choose), change a line, add or change a
// custom article. Each works on the page's state through its public members, sends one request,
// and hands the merged answer back to the page and the shell. The page's cart-mutation flag keeps
// two changes from overlapping.

#include <cstdint>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "api/catalog.h"
#include "api/order.h"

class OrderLayoutLabPage;

// A tap on a product card: a notice for a marketplace order, the options dialog when the product
// has groups to choose when added, else an add of one unit.
QCoro::Task<> p4vOnTapProduct(QPointer<OrderLayoutLabPage> page, CatalogProduct product);
// Adds the product; never fails outward (its notices are the page's).
QCoro::Task<> p4vAddProductToOrder(QPointer<OrderLayoutLabPage> page, CatalogProduct product, int quantity,
                                   QList<std::int64_t> optionIds, QString note);
// A suggested product of the loyalty block: added as a tap would, then the loyalty data again.
QCoro::Task<> p4vAddSuggestionProduct(QPointer<OrderLayoutLabPage> page, CatalogProduct product);

// Sends the line's new quantity, note and options (none: the server keeps the line's options).
// True when the server took it.
QCoro::Task<bool> p4vUpdateCartItem(QPointer<OrderLayoutLabPage> page, int index, QString note,
                                    std::optional<QList<std::int64_t>> optionIds, int quantity);

// The double tap on a cart row: the custom article dialog for a custom line, else the line editor.
QCoro::Task<> p4vOpenEditLineModal(QPointer<OrderLayoutLabPage> page, int index);
// The custom article dialog, new (no line) or on a custom line.
QCoro::Task<> p4vOpenCustomItemModal(QPointer<OrderLayoutLabPage> page, std::optional<OrderLineItem> item);

// Puts the catalogue, the line editor and the custom article on the order page.
void p4vRegisterOrderCatalogueDialogs();
