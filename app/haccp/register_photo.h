#pragma once
// The photo of a register entry that the server keeps with the log: the cell's action, and the
// dialog "Photo" that shows it. Nothing is cached: each tap asks the server again.

#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QWidget>

#include "core/site_dialog.h"

class P4VMobileApiClient;
class QLabel;
class P4VDialogRoute;

// One photo request, shared by the call that runs it and the dialog that watches it.
class P4VPhotoRequest : public QObject {
    Q_OBJECT
public:
    enum class State { running, failed, done };
    State state() const { return m_state; }
    const QByteArray &bytes() const { return m_bytes; }
    void finish(QByteArray bytes);
    void fail();

Q_SIGNALS:
    void changed();

private:
    State m_state = State::running;
    QByteArray m_bytes;
};

// The photo dialog: "Photo", the loading indicator, the picture (within the width, at most 480
// high) or the sentence that says why there is none.
class HygienePhotoDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString loadFailedText() { return QStringLiteral("Impossible de charger la photo."); }
    static QString unreadableText() { return QStringLiteral("Impossible de lire la photo."); }

    explicit HygienePhotoDialog(std::shared_ptr<P4VPhotoRequest> request, QWidget *parent = nullptr);

    // The sentence shown in place of the picture (empty while loading or with a picture).
    QString message() const;
    bool showsSpinner() const;
    // The decoded picture (null without one) and the size it is drawn at (window pixels).
    const QImage &image() const { return m_image; }
    QSize shownImageSize() const;

private:
    struct Parts;
    static Parts makeParts();
    HygienePhotoDialog(Parts parts, std::shared_ptr<P4VPhotoRequest> request, QWidget *parent);
    void refresh();

    std::shared_ptr<P4VPhotoRequest> m_request;
    QWidget *m_spinner = nullptr;
    QLabel *m_message = nullptr;
    class PictureView;
    PictureView *m_picture = nullptr;
    QImage m_image;
};

// Starts the request for the entry's photo and shows the dialog over it at once; the route is
// returned (null when nothing could be shown).
P4VDialogRoute *p4vShowHygieneLogPhoto(QWidget *context, std::shared_ptr<P4VMobileApiClient> client, std::int64_t logId);

// The action of an entry's photo cell: none without a photo or without a positive id.
std::function<void(QWidget *context)> p4vHygieneLogPhotoAction(std::shared_ptr<P4VMobileApiClient> client,
                                                              std::int64_t logId, bool hasPhoto);
