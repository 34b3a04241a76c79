#pragma once
// `_HygienePhotoField`: attaches one optional photo to what a HACCP dialog records. It takes the
// photo with the desktop photo picker, refuses one over 1.5 MiB, and hands it to its host as
// base64 text; the host owns the photo and passes it back in. Full form: a wide button; compact
// form: a framed camera icon with a menu once there is a photo.

#include <functional>
#include <optional>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "engine/plugins.h"

class QAbstractButton;
class QLabel;
class QMenu;
class SolidSiteBtn;

class HygienePhotoField : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxPhotoBytes = 1572864;
    static QString tooLargeText() { return QStringLiteral("La photo est trop volumineuse."); }
    static QString cameraFailedText() { return QString::fromUtf16(u"Impossible d’ouvrir la caméra."); }

    struct Options {
        std::optional<QString> photo;  // base64; an empty text counts as a photo
        bool enabled = true;           // false while the host saves
        std::function<void(std::optional<QString> photo)> onChanged;
        QColor color;
        bool compact = false;
        // The host's camera and file selector (not owned; may be null: no camera).
        const p4v::engine::PluginRegistry *plugins = nullptr;
    };
    explicit HygienePhotoField(Options options, QWidget *parent = nullptr);

    // What the host passes in on its redraws.
    void setPhoto(std::optional<QString> photo);
    void setHostEnabled(bool enabled);
    void setOnChanged(std::function<void(std::optional<QString> photo)> onChanged) { m_options.onChanged = std::move(onChanged); }

    bool hasPhoto() const { return m_options.photo.has_value(); }
    bool isBusy() const { return m_busy; }
    bool isActive() const { return m_options.enabled && !m_busy; }
    std::optional<QString> error() const { return m_error; }
    bool compact() const { return m_options.compact; }

    // The controls (those of the other form are null).
    SolidSiteBtn *button() const { return m_button; }
    QAbstractButton *tapTarget() const { return m_tapTarget; }
    QMenu *menu() const { return m_menu; }
    QLabel *errorLabel() const { return m_errorLabel; }
    // The green check badge, shown with a photo.
    QWidget *badge() const { return m_badge; }

    QCoro::Task<> takePhoto();
    void removePhoto();

private:
    void showError(const QString &message);
    void redraw();
    void placeBadge();
    void resizeEvent(QResizeEvent *event) override;

    Options m_options;
    p4v::engine::PluginRegistry m_plugins;
    bool m_busy = false;
    std::optional<QString> m_error;

    SolidSiteBtn *m_button = nullptr;
    QLabel *m_errorLabel = nullptr;
    QAbstractButton *m_tapTarget = nullptr;
    QMenu *m_menu = nullptr;
    QWidget *m_badge = nullptr;
};
