/*
 * Holds the state behind the cleaning dialogs and converts it from and to JSON. In a capture, plan
 * lines are ticked by plan id and other elements by name, while photos are kept by element name
 * alone, so both kinds share the photo of a common name. beginSave() opens a save,
 * dashboardFields() or registerSteps() turns the ticks into what is sent, and saveFailed() opens
 * the way to a retry. The plan draft keeps one minutes value per name, which choose() overwrites
 * and minutesJson() writes out.
 */
#include "haccp/cleaning_rules.h"

#include <algorithm>

#include <boost/json/array.hpp>

#include "api/mobile_api_client.h"
#include "core/readers.h"

namespace {

boost::json::string text(const QString &value)
{
    return P4VMobileApiClient::jsonText(value);
}

} // namespace

// ---- Capture ---------------------------------------------------------------------------------

std::vector<P4VCleaningItem> p4vCleaningDueItems(const boost::json::object &reply)
{
    std::vector<P4VCleaningItem> items;
    const boost::json::object &due = p4vObjectAt(reply, "due");
    for (const boost::json::object &object : p4vMapList(p4vMember(due, "items"))) {
        P4VCleaningItem item;
        item.element = p4vString(p4vMember(object, "element"));
        if (item.element.isEmpty())
            continue;
        item.planId = p4vInt(p4vMember(object, "plan_id"));
        item.frequencyLabel = p4vString(p4vMember(object, "frequency_label"));
        items.push_back(std::move(item));
    }
    return items;
}

boost::json::object p4vCleaningPhotosJson(const P4VCleaningPhotos &photos)
{
    boost::json::object json;
    // The temporary key text lives until the end of the statement, and the JSON object copies the
    // key, so the view does not outlast its text. A repeated name would keep the last photo;
    // setPhoto() holds one entry per name.
    for (const auto &[element, photo] : photos)
        json[std::string_view(text(element))] = text(photo);
    return json;
}

bool P4VCleaningCapture::isSelected(const P4VCleaningItem &item) const
{
    // Two plan lines of the same element, say ids 3 and 4, are therefore ticked separately,
    // whereas elements outside the plan with equal names are ticked together.
    return item.inPlan() ? m_planIds.contains(item.planId) : m_names.contains(item.element);
}

std::optional<QString> P4VCleaningCapture::photoOf(const QString &element) const
{
    for (const auto &[name, photo] : m_photos)
        if (name == element)
            return photo;
    return std::nullopt;
}

void P4VCleaningCapture::tap(const P4VCleaningItem &item)
{
    m_error.clear();
    if (isSelected(item)) {
        // The photo goes with the tick, so that no photo is sent for an element that was unticked.
        dropPhoto(item.element);
        if (item.inPlan())
            m_planIds.removeAll(item.planId);
        else
            m_names.removeAll(item.element);
        return;
    }
    if (item.inPlan())
        m_planIds.append(item.planId);
    else
        m_names.append(item.element);
}

void P4VCleaningCapture::setPhoto(const QString &element, std::optional<QString> photo)
{
    if (!photo) {
        dropPhoto(element);
        return;
    }
    // A retaken photo replaces the old one in place and keeps its position; only the first photo
    // of a name is appended.
    for (auto &[name, held] : m_photos) {
        if (name == element) {
            held = *photo;
            return;
        }
    }
    m_photos.append({element, *photo});
}

void P4VCleaningCapture::dropPhoto(const QString &element)
{
    m_photos.removeIf([&](const std::pair<QString, QString> &entry) { return entry.first == element; });
}

// False has two meanings: a save is already running, with the error left as it is, or nothing is
// ticked, with the error set. After true, only saveFailed() clears the saving state.
bool P4VCleaningCapture::beginSave()
{
    if (m_saving)
        return false;
    if (m_planIds.isEmpty() && m_names.isEmpty()) {
        m_error = nothingSelectedText();
        return false;
    }
    m_saving = true;
    m_error.clear();
    return true;
}

void P4VCleaningCapture::saveFailed(const QString &message)
{
    m_saving = false;
    m_error = message;
}

// plan_ids and items are present even when empty, photos only when there is one. Plan id 7 and the
// name "Four" without photos give {"plan_ids":[7],"items":["Four"]}.
boost::json::object P4VCleaningCapture::dashboardFields() const
{
    boost::json::object fields;
    boost::json::array ids;
    for (const std::int64_t id : m_planIds)
        ids.emplace_back(id);
    fields["plan_ids"] = std::move(ids);
    if (!m_photos.isEmpty())
        fields["photos"] = p4vCleaningPhotosJson(m_photos);
    boost::json::array names;
    for (const QString &name : m_names)
        names.emplace_back(text(name));
    fields["items"] = std::move(names);
    return fields;
}

P4VCleaningPhotos P4VCleaningCapture::photosOf(const QStringList &elements) const
{
    P4VCleaningPhotos photos;
    for (const auto &entry : m_photos)
        if (elements.contains(entry.first))
            photos.append(entry);
    return photos;
}

// With plan id 3 and the name "Hotte" ticked, the first step has no names and planIds [3], the
// second has names ["Hotte"] and no ids. The order matters: saveCleaningEntries() takes a failure
// after the first step to mean that the plan elements are saved. A photo under a name ticked in
// both kinds goes into both steps.
std::vector<P4VCleaningSaveStep> P4VCleaningCapture::registerSteps() const
{
    std::vector<P4VCleaningSaveStep> steps;
    if (!m_planIds.isEmpty()) {
        QStringList planNames;
        // Ticks hold only ids, so the names that lead to the photos are looked up in the items; a
        // name shared by two ticked plan lines is added once.
        for (const P4VCleaningItem &item : m_items)
            if (item.inPlan() && m_planIds.contains(item.planId) && !planNames.contains(item.element))
                planNames.append(item.element);
        steps.push_back({{}, photosOf(planNames), m_planIds});
    }
    if (!m_names.isEmpty())
        steps.push_back({m_names, photosOf(m_names), {}});
    return steps;
}

// The photos must go before the ids are cleared, since the loop uses the ids to find them. A photo
// whose name is also ticked outside the plan stays, because the step still to be sent needs it.
void P4VCleaningCapture::planElementsSaved()
{
    for (const P4VCleaningItem &item : m_items)
        if (item.inPlan() && m_planIds.contains(item.planId) && !m_names.contains(item.element))
            dropPhoto(item.element);
    m_planIds.clear();
}

// ---- Plan settings ---------------------------------------------------------------------------

P4VCleaningPlanDraft P4VCleaningPlanDraft::fromReply(const boost::json::object &reply)
{
    P4VCleaningPlanDraft draft;
    for (const boost::json::object &object : p4vMapList(p4vMember(reply, "items"))) {
        P4VCleaningPlanElement element;
        element.element = p4vString(p4vMember(object, "element"));
        if (element.element.isEmpty())
            continue;
        element.minutes = p4vInt(p4vMember(object, "frequency_minutes"));
        element.frequencyLabel = p4vString(p4vMember(object, "frequency_label"));
        // Must come before the move below, which empties the name. Two items of one name give two
        // rows but one value, the last: "Four" at 60 and then at 120 shows 120 in both.
        draft.choose(element.element, element.minutes);
        draft.m_elements.push_back(std::move(element));
    }
    for (const boost::json::object &object : p4vMapList(p4vMember(reply, "frequency_options"))) {
        const std::int64_t minutes = p4vInt(p4vMember(object, "minutes"));
        const QString label = p4vString(p4vMember(object, "label"));
        const auto known = std::find_if(draft.m_options.begin(), draft.m_options.end(),
                                        [&](const P4VCleaningFrequency &option) { return option.minutes == minutes; });
        if (known != draft.m_options.end())
            known->label = label;
        else
            draft.m_options.push_back({minutes, label});
    }
    return draft;
}

std::int64_t P4VCleaningPlanDraft::minutesOf(const QString &element) const
{
    for (const auto &[name, minutes] : m_minutes)
        if (name == element)
            return minutes;
    return 0;
}

std::vector<P4VCleaningFrequency> P4VCleaningPlanDraft::choicesFor(const P4VCleaningPlanElement &element) const
{
    std::vector<P4VCleaningFrequency> choices = m_options;
    // Compares the value held now, not the one first received. With 60 and 1440 offered and 500
    // held, the list has three choices; once 60 is picked, the next call returns only the two
    // offered.
    const std::int64_t current = minutesOf(element.element);
    const bool offered = std::any_of(choices.begin(), choices.end(),
                                     [&](const P4VCleaningFrequency &option) { return option.minutes == current; });
    if (!offered)
        choices.push_back({current, element.frequencyLabel});
    return choices;
}

void P4VCleaningPlanDraft::choose(const QString &element, std::int64_t minutes)
{
    for (auto &[name, held] : m_minutes) {
        if (name == element) {
            held = minutes;
            return;
        }
    }
    m_minutes.append({element, minutes});
}

// Writes the value of each name held, changed or not, so the save carries the whole plan.
boost::json::object P4VCleaningPlanDraft::minutesJson() const
{
    boost::json::object json;
    for (const auto &[name, minutes] : m_minutes)
        json[std::string_view(text(name))] = minutes;
    return json;
}
