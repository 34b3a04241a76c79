#pragma once
// The traceability register (shell page 15): the goods received in the period, the photo of each
// label, and "prendre une photo" for a new reception.

#include <QCoroTask>
#include <QPointer>

#include "api/hygiene_records.h"
#include "core/site_dialog.h"
#include "engine/plugins.h"
#include "haccp/register_tab.h"

class P4VCardActionButton;
class P4VNetworkImage;
class QLabel;

class TracabiliteTab : public HygieneRegisterTabOf<P4VTracabiliteResult> {
    Q_OBJECT
public:
    // Written so, without cedilla.
    static QString title() { return QString::fromUtf16(u"Tracabilité"); }
    static QString emptyText() { return QString::fromUtf16(u"Aucune saisie pour cette période."); }
    static QString captureLabel() { return QStringLiteral("prendre une photo"); }
    static std::vector<P4VRegisterColumn> columns();
    // One entry's row; its photo button opens the photo at the address resolved on baseUrl.
    static P4VRegisterRow rowFor(const P4VTracabiliteEntry &entry, const QString &baseUrl);

    // picker: the camera and file selector of the page's own photo picker.
    TracabiliteTab(Inputs inputs, p4v::engine::PluginRegistry picker, QWidget *parent = nullptr);

    P4VCardActionButton *captureButton() const { return m_capture; }

    // `_openCaptureModal`: the capture, with this page's load as its after-save action. Not waited for.
    void openCaptureModal();
    // The address an entry's photo loads from.
    QString resolvePhotoUrl(const QString &text) const;

protected:
    std::vector<P4VRegisterRow> rows() const override;

private:
    p4v::engine::PluginRegistry m_picker;
    P4VCardActionButton *m_capture = nullptr;
};

// "Photo traçabilité": the label photo loaded from its address, across the dialog's width.
class TracabilitePhotoDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString title() { return QString::fromUtf16(u"Photo traçabilité"); }
    static QString failedText() { return QStringLiteral("Impossible de charger la photo."); }

    explicit TracabilitePhotoDialog(const QString &address, QWidget *parent = nullptr);

    P4VNetworkImage *image() const { return m_image; }
    // The sentence shown in place of the photo (empty while loading or with the photo).
    QString message() const;

private:
    struct Parts;
    static Parts makeParts(const QString &address);
    TracabilitePhotoDialog(Parts parts, QWidget *parent);
    void refresh();

    P4VNetworkImage *m_image = nullptr;
    QWidget *m_frame = nullptr;
    QLabel *m_failed = nullptr;
};

// `_openPhotoModal`: the dialog over the context for the resolved address; completes once it has
// closed. Nothing for an empty address.
QCoro::Task<> p4vOpenTracabilitePhoto(QPointer<QWidget> context, QString address);
