/*
 * Shows one row per Uber Eats store of a catalogue item and lets the user choose which menu entry
 * each store links to. start() launches loadUberLinks(), which fills m_links, and rebuild()
 * redraws the whole section from that state after each change. A click on a row's field runs
 * pickUberProduct(), which writes the choice into m_links and redraws. The coroutines can outlive
 * the widget, so after a co_await they test a QPointer before touching members. The loaded()
 * signal marks the end of a load, and settled() waits on it.
 */
#include "inventory/delivery_links_section.h"

#include <boost/json.hpp>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "engine/signal_wait.h"
#include "inventory/inventory_modal_kit.h"
#include "inventory/inventory_view_kit.h"

namespace json = boost::json;

namespace {

// One store: grey, rounded.
class StoreRow : public QWidget {
public:
    StoreRow() { setObjectName(QStringLiteral("inventoryUberStore")); }

protected:
    // The fill is painted by hand beneath the row's children, which draw themselves on top
    // afterwards.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
        painter.fillPath(box, p4vFieldGrey());
    }
};

QLabel *smallText(const QString &text, double size, const QColor &color)
{
    QLabel *label = p4vPlainLabel(text, size, 400, color);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Reads nothing from the server: until start() is called the section shows the loading text,
// because loading is true from the outset.
InventoryDeliveryLinksSection::InventoryDeliveryLinksSection(InventoryLinkKind kind, InventoryStoredLinks saved,
                                                             std::shared_ptr<P4VMobileApiClient> client, QWidget *parent)
    : QWidget(parent), m_client(std::move(client))
{
    setObjectName(QStringLiteral("inventoryDeliveryLinks"));
    m_links.kind = kind;
    m_links.savedLinks = std::move(saved);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(6));
    rebuild();
}

bool InventoryDeliveryLinksSection::shown() const
{
    return inventoryPanelShown(this);
}

void InventoryDeliveryLinksSection::start()
{
    if (m_links.started)
        return;
    // settled() reads this flag too: a section that was never started does not hold up a save,
    // although its loading flag is still true.
    m_links.started = true;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    loadUberLinks();
}

void InventoryDeliveryLinksSection::setSavedLinks(const InventoryStoredLinks &saved)
{
    inventoryApplySavedLinks(m_links, saved);
    rebuild();
}

QCoro::Task<> InventoryDeliveryLinksSection::settled()
{
    QPointer<InventoryDeliveryLinksSection> self(this);
    // The flags are tested again after each signal, so a wait goes on if another load is running
    // by then. self comes first, since the section may have been deleted meanwhile.
    while (self && self->m_links.loading && self->m_links.started) {
        // Ends with the load, or at once when the section is deleted.
        co_await p4v::engine::waitForSignal(self.data(), &InventoryDeliveryLinksSection::loaded);
    }
}

// Draws exactly one state, tested in this order: loading, failed, no store, then the rows. Every
// child widget is recreated, so no pointer to a row or field may be kept across a call.
void InventoryDeliveryLinksSection::rebuild()
{
    // The cast is unchecked: the layout must stay the QVBoxLayout set in the constructor.
    auto *column = static_cast<QVBoxLayout *>(layout());
    inventoryClearLayout(column);
    const bool options = m_links.kind == InventoryLinkKind::option;
    const QColor muted = p4vWithOpacity(p4vInk(), 0.6);
    column->addWidget(smallText(options ? QStringLiteral("Liaison options Uber par marque")
                                        : QStringLiteral("Liaison produits Uber par marque"),
                                13, p4vInk()));
    if (m_links.loading) {
        column->addWidget(smallText(QStringLiteral("Chargement..."), 12, muted));
        return;
    }
    if (!m_links.error.trimmed().isEmpty()) {
        QLabel *error = smallText(m_links.error, 12, p4vDangerRed());
        error->setObjectName(QStringLiteral("inventoryLinksError"));
        column->addWidget(error);
        return;
    }
    if (m_links.brands.isEmpty()) {
        column->addWidget(smallText(QString::fromUtf8("Aucune marque Uber trouvée."), 12, muted));
        return;
    }
    column->addSpacing(p4vScaledPx(4));
    QPointer<InventoryDeliveryLinksSection> self(this);
    for (int i = 0; i < m_links.brands.size(); ++i) {
        const P4VVirtualRestaurant &store = m_links.brands[i];
        // The same trimmed form keys the catalogues in loadUberLinks(); an untrimmed uuid would
        // miss its menu.
        const QString key = p4vTrim(store.brandUuid);
        auto *row = new StoreRow;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(p4vScaledMargins(8));
        line->setSpacing(p4vScaledPx(10));
        line->addWidget(inventoryBrandLogo(store.platform));
        const QString name = p4vTrim(store.name).isEmpty() ? QStringLiteral("Uber Eats") : p4vTrim(store.name);
        QLabel *title = smallText(name, 13, p4vInk());
        // A single line cut with an ellipsis at the scaled 150 pixels; the field's accessible name
        // keeps the full name.
        title->setWordWrap(false);
        title->setMaximumWidth(p4vScaledPx(150));
        title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, p4vScaledPx(150)));
        line->addWidget(title);
        // The key is captured by value, because store refers into m_links.brands, which a later
        // load can replace.
        auto *field = new InventoryModalSelectField([self, key] {
            if (self)
                self->pickUberProduct(key);
        }, inventoryUberFieldText(m_links, key));
        field->setAccessibleName(name);
        field->setFillColor(p4vWhite()); // on the grey row
        line->addWidget(field, 1);
        column->addWidget(row);
        // The last row gets the larger gap: with three stores, i = 0 and 1 add 4, and i = 2 adds
        // 14 because 2 + 1 equals the size.
        column->addSpacing(p4vScaledPx(i + 1 == m_links.brands.size() ? 14 : 4));
    }
}

// storeKey is taken by value so that the coroutine owns its copy while the picker is open; the
// field that passed it may be gone by then.
QCoro::Task<> InventoryDeliveryLinksSection::pickUberProduct(QString storeKey)
{
    QPointer<InventoryDeliveryLinksSection> self(this);
    const QString current = inventoryUberValue(m_links, storeKey);
    std::vector<P4VModalSelectItem> items = inventoryUberItems(m_links, storeKey);
    QCoro::Task<std::optional<QString>> picking = openInventorySelectPicker<QString>(this, current, std::move(items));
    const std::optional<QString> picked = co_await picking;
    // self has to be tested before shown(), which is a member call. A picker that returns no value
    // leaves the link as it was.
    if (!self || !picked || !shown())
        co_return;
    inventoryPickUberProduct(m_links, storeKey, *picked);
    rebuild();
}

QCoro::Task<> InventoryDeliveryLinksSection::loadUberLinks()
{
    QPointer<InventoryDeliveryLinksSection> self(this);
    // This copy keeps the client alive through the requests even if the section, and its own
    // reference, goes away.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const bool options = m_links.kind == InventoryLinkKind::option;
    m_links.loading = true;
    m_links.error.clear();
    rebuild();
    QString failure;
    try {
        const QList<P4VVirtualRestaurant> all = co_await client->fetchVirtualRestaurants();
        if (!self)
            co_return;
        const QList<P4VVirtualRestaurant> stores = inventoryUberStores(all);
        QHash<QString, QList<InventoryBrandProduct>> catalogues;
        // One store after the other; a store that fails offers nothing.
        for (const P4VVirtualRestaurant &store : stores) {
            const QString key = p4vTrim(store.brandUuid);
            QList<InventoryBrandProduct> list;
            try {
                std::vector<json::object> maps;
                if (options)
                    maps = co_await client->fetchUberBrandOptions(key);
                else
                    maps = co_await client->fetchUberBrandProducts(key);
                for (const json::object &map : maps) {
                    if (std::optional<InventoryBrandProduct> product = InventoryBrandProduct::fromMap(map))
                        list.append(*product);
                }
            } catch (...) {
                // Entries read before the failure are dropped as well, so the store gets an empty
                // menu rather than part of one, and the loop goes on.
                list.clear();
            }
            // One test after the inner try covers both outcomes of the request, since the section
            // can vanish during either.
            if (!self)
                co_return;
            catalogues.insert(key, list);
        }
        if (!shown()) {
            m_links.loading = false; // a save waiting for the links ends (its panel closed)
            Q_EMIT loaded();
            co_return;
        }
        inventoryApplyUberLinks(m_links, stores, catalogues);
        rebuild();
        Q_EMIT loaded();
        co_return;
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        // Both handlers only record a text; the shared ending below then runs once for either kind
        // of failure.
        failure = QStringLiteral("Erreur chargement Uber");
    }
    if (!self)
        co_return;
    // Cleared before loaded() is emitted: settled() tests this flag when it wakes and would
    // otherwise wait for another signal.
    m_links.loading = false;
    m_links.error = failure;
    if (shown())
        rebuild();
    Q_EMIT loaded();
}
