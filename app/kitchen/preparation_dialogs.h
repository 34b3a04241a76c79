#pragma once
// The dialogs of the preparation cards: the delay dialog, the cancel dialog of an Uber order
// (and the contact dialog of a Deliveroo order) with its contact rows, and the preview of a
// ready photo with pan and zoom.

#include <cstdint>
#include <functional>
#include <optional>

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include "api/order.h"
#include "core/site_dialog.h"

class QGraphicsPixmapItem;
class QGraphicsView;
class QLabel;
class QStackedLayout;
class SolidSiteBtn;

// `_DelayModalButton`: a light grey box 52 wide with its label centred in dark text.
class DelayModalButton : public QWidget {
    Q_OBJECT
public:
    DelayModalButton(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    std::function<void()> m_onTap;
};

// "Retarder la commande": the minutes (0..30, steps of 5); "Retarder" closes with them.
class PreparationDelayDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    explicit PreparationDelayDialog(int minutes, QWidget *parent = nullptr);
    int minutes() const { return m_minutes; }
    void step(int step);

private:
    static Options frame(QWidget *body);
    int m_minutes;
    QLabel *m_value = nullptr;
};

// One contact row (the customer, the courier, the platform's support); nullptr when its phone,
// code and photo are all empty. onCall gets the trimmed phone and code.
QWidget *preparationContactBlock(char32_t icon, const QString &phone, const QString &pin, const QString &name,
                                 const QString &photoUrl,
                                 std::function<void(const QString &phone, const QString &pin)> onCall);

// The cancel dialog of an Uber order ("Annuler la commande …") or the contact dialog of a
// Deliveroo order ("Coordonnées client …"). The page runs the cancellation and reports its
// outcome with setFeedback.
class PreparationCancelDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(const QString &reason)> cancel;
        std::function<void(const QString &phone, const QString &pin)> call;
    };
    PreparationCancelDialog(const Order &order, bool uber, Handlers handlers, QWidget *parent = nullptr);

    QString selectedReason() const { return m_selectedReason; }
    void selectReason(const QString &key);
    QString feedbackText() const { return m_feedback; }
    bool feedbackSuccess() const { return m_success; }
    void setFeedback(const QString &text, bool success);
    // While a cancellation runs the button is busy and takes no tap.
    void setCancelling(bool cancelling);
    bool cancelling() const { return m_cancelling; }
    void closeDialog();

private:
    static Options frame(const Order &order, bool uber, QWidget *body);
    void refresh();

    Handlers m_handlers;
    QString m_selectedReason = QStringLiteral("OUT_OF_ITEMS");
    QString m_feedback;
    bool m_success = false;
    bool m_cancelling = false;
    QList<QWidget *> m_reasonRows;
    QLabel *m_feedbackLabel = nullptr;
    QWidget *m_feedbackBox = nullptr;
    SolidSiteBtn *m_cancelButton = nullptr;
};

// The photo of an order in a box of a fixed size: fitted into it in a viewer that pans (drag),
// zooms (wheel, up to eight times) and fits again (double click); "Photo introuvable." for no
// address, "Impossible de charger la photo." when it cannot be loaded. Shared by the ready photo
// and the delivery photo previews.
class PrepPhotoBox : public QWidget {
    Q_OBJECT
public:
    // box: logical pixels; name: the prefix of the viewer's and the message's object names.
    PrepPhotoBox(const QString &url, QSizeF box, const QString &name, QWidget *parent = nullptr);
    // "Photo introuvable.", "Impossible de charger la photo." or empty while the photo shows.
    QString message() const;
    bool photoShown() const;
    QGraphicsView *viewer() const { return m_viewer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMessage(const QString &text);

    QGraphicsView *m_viewer = nullptr;
    QGraphicsPixmapItem *m_item = nullptr;
    QLabel *m_message = nullptr;
    QStackedLayout *m_stack = nullptr;
};

// The ready photo of an order, "Photo de sécurité " and its heading, in a viewer that pans and
// zooms. naturalSize: the photo's own size when it was measured.
class ReadyPhotoPreview : public QWidget {
    Q_OBJECT
public:
    // screen: the window's size in logical pixels.
    ReadyPhotoPreview(const QString &url, const QString &heading, std::optional<QSizeF> naturalSize, QSizeF screen,
                      QWidget *parent = nullptr);
    QString url() const { return m_url; }
    // "Photo introuvable.", "Impossible de charger la photo." or empty while the photo shows.
    QString message() const { return m_box->message(); }
    bool photoShown() const { return m_box->photoShown(); }
    QGraphicsView *viewer() const { return m_box->viewer(); }
    QSizeF photoSize() const { return m_photoSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_url;
    QSizeF m_photoSize;
    PrepPhotoBox *m_box = nullptr;
};
