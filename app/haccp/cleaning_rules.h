#pragma once
// The cleaning dialogs without widgets: the elements to clean and what one opening of the capture
// holds (selection, photos by element name, error) with the bodies its two forms send; the
// cleaning plan's frequencies as the settings dialog edits them.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>
#include <QList>
#include <QString>
#include <QStringList>

// ---- Capture ---------------------------------------------------------------------------------

// One element to clean. A plan id above 0: a line of the cleaning plan.
struct P4VCleaningItem {
    std::int64_t planId = 0;
    QString element;
    QString frequencyLabel;

    bool inPlan() const { return planId > 0; }
    bool operator==(const P4VCleaningItem &) const = default;
};

// The reply's `due` → `items`: its objects whose trimmed `element` is not empty, in order.
std::vector<P4VCleaningItem> p4vCleaningDueItems(const boost::json::object &reply);

// The photos of one request: element name → base64, in the order they were taken.
using P4VCleaningPhotos = QList<std::pair<QString, QString>>;
boost::json::object p4vCleaningPhotosJson(const P4VCleaningPhotos &photos);

// One call of the register's save: names, photos and plan ids as the client takes them.
struct P4VCleaningSaveStep {
    QStringList names;
    P4VCleaningPhotos photos;
    QList<std::int64_t> planIds;
    bool operator==(const P4VCleaningSaveStep &) const = default;
};

// What one opening of the capture dialog holds.
class P4VCleaningCapture {
public:
    static QString nothingSelectedText() { return QString::fromUtf16(u"Sélectionnez au moins un élément nettoyé."); }

    explicit P4VCleaningCapture(std::vector<P4VCleaningItem> items) : m_items(std::move(items)) {}

    const std::vector<P4VCleaningItem> &items() const { return m_items; }
    const QList<std::int64_t> &selectedPlanIds() const { return m_planIds; }
    const QStringList &selectedNames() const { return m_names; }
    const P4VCleaningPhotos &photos() const { return m_photos; }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }

    // A plan element by its plan id, any other by its name.
    bool isSelected(const P4VCleaningItem &item) const;
    std::optional<QString> photoOf(const QString &element) const;

    // A tile's tap: clears the error; unticking drops the element's photo.
    void tap(const P4VCleaningItem &item);
    // A new photo replaces the element's; none removes it.
    void setPhoto(const QString &element, std::optional<QString> photo);

    // "Enregistrer": false (and the error set) when nothing is selected; else saving starts.
    bool beginSave();
    void saveFailed(const QString &message);

    // The dashboard's "save_cleaning" fields: plan_ids, photos (when any), items.
    boost::json::object dashboardFields() const;
    // The register's calls: the plan elements with their photos, then the other elements with
    // theirs; one call when only one kind is selected.
    std::vector<P4VCleaningSaveStep> registerSteps() const;
    // The plan elements were saved and the rest was not: they are unticked, with their photos
    // unless another ticked element has the same name.
    void planElementsSaved();

private:
    void dropPhoto(const QString &element);
    P4VCleaningPhotos photosOf(const QStringList &elements) const;

    std::vector<P4VCleaningItem> m_items;
    QList<std::int64_t> m_planIds;
    QStringList m_names;
    P4VCleaningPhotos m_photos;
    bool m_saving = false;
    QString m_error;
};

// ---- Plan settings ---------------------------------------------------------------------------

struct P4VCleaningPlanElement {
    QString element;
    std::int64_t minutes = 0;
    QString frequencyLabel;
};

struct P4VCleaningFrequency {
    std::int64_t minutes = 0;
    QString label;
    bool operator==(const P4VCleaningFrequency &) const = default;
};

// The plan as the settings dialog edits it.
class P4VCleaningPlanDraft {
public:
    // From `items` (blank names dropped) and `frequency_options` (a repeated minutes value keeps
    // its first place and takes the last label).
    static P4VCleaningPlanDraft fromReply(const boost::json::object &reply);

    const std::vector<P4VCleaningPlanElement> &elements() const { return m_elements; }
    const std::vector<P4VCleaningFrequency> &options() const { return m_options; }
    // The minutes held for a name (0 when none).
    std::int64_t minutesOf(const QString &element) const;
    // The offered frequencies, plus the element's own value under its label when not among them.
    std::vector<P4VCleaningFrequency> choicesFor(const P4VCleaningPlanElement &element) const;
    void choose(const QString &element, std::int64_t minutes);
    // Every element once, by name, in the elements' order: `plan_minutes_json`.
    boost::json::object minutesJson() const;

private:
    std::vector<P4VCleaningPlanElement> m_elements;
    QList<std::pair<QString, std::int64_t>> m_minutes;
    std::vector<P4VCleaningFrequency> m_options;
};
