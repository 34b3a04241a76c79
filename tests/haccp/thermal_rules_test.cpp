// The thermal capture's rules: time typing and reading, durations past midnight, the conformity
// messages word for word, the accent repair (correct text kept) and the equipment range labels.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "haccp/thermal_rules.h"

namespace {

// Takes UTF-16 literals, so expected texts with accents or signs such as ° do not depend on how
// narrow strings are encoded.
QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

TEST(ThermalRules, MaskAndNormaliseTimes)
{
    // The mask keeps at most four digits and puts a colon after the second once there are three,
    // so "930" becomes "93:0". Reading the raw "930" gives 09:30, but "93:0" is refused because
    // hour 93 does not exist. The two functions are therefore not interchangeable.
    const std::vector<std::tuple<QString, QString, QString>> cases{
        // typed, masked, read
        {"9h5", "95", "09:05"},       {"12 h 30", "12:30", "12:30"}, {"7", "7", "07:00"},  {"930", "93:0", "09:30"},
        {"24:00", "24:00", "" },      {"12:60", "12:60", ""},        {"", "", ""},         {"12345", "12:34", "12:34"},
        {"93:0", "93:0", ""},         {"abc", "", ""},               {" 8:5 ", "85", "08:05"},
    };
    for (const auto &[typed, masked, read] : cases) {
        EXPECT_EQ(maskHmInput(typed), masked) << typed.toStdString();
        EXPECT_EQ(normalizeHmInput(typed), read) << typed.toStdString();
    }
}

TEST(ThermalRules, DurationsAndAddedMinutes)
{
    // 00:45 is earlier than 23:30, so a day is added: 45 - 1410 + 1440 = 75 minutes. Equal times
    // give 0, not a full day.
    EXPECT_EQ(durationMinutesFromHm("23:30", "00:45"), 75);
    EXPECT_EQ(durationMinutesFromHm("10:00", "10:00"), 0);
    EXPECT_EQ(durationMinutesFromHm("10:00", "12:60"), std::nullopt);
    EXPECT_EQ(durationMinutesFromHm("", "10:00"), std::nullopt);
    // 1380 + 120 = 1500 minutes, which wraps past 1440 to 60, or 01:00.
    EXPECT_EQ(addMinutesToHm("23:00", 120), "01:00");
    EXPECT_EQ(addMinutesToHm("10:05", 60), "11:05");
    EXPECT_EQ(addMinutesToHm("25:00", 60), "");
}

TEST(ThermalRules, ConformityMessages)
{
    // Each row is kind, start, end, start temperature, end temperature and message. The limits are
    // strict: 63 fails for reheating and 10 for cooling, while exactly 2 hours and a thawing end
    // of 4 pass. Reheating and cooling stay silent while a value is missing or unreadable, even if
    // the duration is too long. Thawing judges only temperatures, each on its own.
    const std::vector<std::array<QString, 6>> cases{
        {"rechauffement", "10:00", "11:00", "20", "63", u(u"Rechauffement non conforme: température finale <= 63°C")},
        {"rechauffement", "10:05", "11:06", "20", "63.5", u(u"Rechauffement non conforme: durée > 1h (début 10:05, fin max 11:05)")},
        {"rechauffement", "10:00", "12:00", "20", "", ""},
        {"refroidissement", "23:00", "01:05", "70", "10",
         u(u"Refroidissement non conforme: température finale >= 10°C ; durée > 2h (début 23:00, fin max 01:00)")},
        {"refroidissement", "12:00", "14:00", "70", "9.9", ""},
        {"decongelation", "", "", "-18", "4", ""},
        {"decongelation", "1", "2", "5", "6",
         u(u"Décongélation non conforme · température initiale et température finale au-dessus de +4 °C.")},
        {"decongelation", "", "", "6", "", u(u"Décongélation non conforme · température initiale au-dessus de +4 °C.")},
        {" Rechauffement ", "10:00", "10:30", "", "70", ""},
        {"rechauffement", "10:00", "99:99", "20", "60", ""},
        {"autre", "10:00", "14:00", "20", "0", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(thermalConformityMessage(c[0], c[1], c[2], c[3], c[4]), c[5]) << c[5].toStdString();
}

TEST(ThermalRules, SaveChecksInOrder)
{
    // Everything is wrong in this call and only the name is reported. The order is name, times,
    // then temperatures.
    EXPECT_EQ(thermalSaveError(" ", "", "", "", ""), "Nom du produit obligatoire.");
    EXPECT_EQ(thermalSaveError("Sauce", "93:0", "10:00", "", ""), "Format heure invalide. Utilisez HH:MM (ex: 12:00).");
    EXPECT_EQ(thermalSaveError("Sauce", "09:00", "10:00", "-", "5"), u(u"Températures de début et de fin obligatoires."));
    // A decimal comma and a negative value are both accepted as temperatures.
    EXPECT_EQ(thermalSaveError("Sauce", "09:00", "10:00", "4,5", "-1"), "");
}

TEST(ThermalRules, RepairMojibakeKeepsCorrectText)
{
    // Each character up to U+00FF is taken as one byte and the bytes are read again as UTF-8: "Ã©"
    // is C3 A9, which gives "é". The result is trimmed even when nothing is repaired.
    const std::vector<std::pair<QString, QString>> cases{
        {u(u"RÃ©frigÃ©rateur"), u(u"Réfrigérateur")},
        {u(u"  Pâte "), u(u"Pâte")},             // not UTF-8 once read as bytes: kept, never U+FFFD
        {u(u"RÃ©frigÃ©rateur €"), u(u"RÃ©frigÃ©rateur €")}, // beyond Latin-1: unchanged
        {u(u"Frigo 1"), u(u"Frigo 1")},
        {u(u"  "), ""},
        {u(u"Ã‰quipement"), u(u"Ã‰quipement")},  // "‰" is above U+00FF
    };
    for (const auto &[text, repaired] : cases)
        EXPECT_EQ(repairMojibake(text), repaired) << text.toStdString();
}

TEST(ThermalRules, EquipmentNamesDeduplicatedIgnoringCase)
{
    // The first spelling wins, blank or missing names are dropped, a number becomes text and
    // broken accents are repaired.
    const std::vector<boost::json::object> items{
        {{"nom_appareil", "Frigo 1"}}, {{"nom_appareil", "FRIGO 1"}}, {{"nom_appareil", "  "}}, {{"id", 3}},
        {{"nom_appareil", "RÃ©frigÃ©rateur"}}, {{"nom_appareil", 12}},
    };
    EXPECT_EQ(p4vThermalEquipmentNames(items), (QStringList{"Frigo 1", u(u"Réfrigérateur"), "12"}));
}

TEST(ThermalRules, RangeLabels)
{
    // Limits may be numbers or text. An empty text means no limit, "0" is a real one, and equal
    // limits give a single approximate value.
    const std::vector<std::pair<boost::json::object, QString>> cases{
        {{}, "Aucun seuil"},
        {{{"target_max", 4}}, u(u"Max 4°C")},
        {{{"target_min", "3"}, {"target_max", " 3 "}}, u(u"environ 3°C")},
        {{{"target_min", "-24"}, {"target_max", "-16"}}, u(u"-24°C à -16°C")},
        {{{"target_min", "0"}, {"target_max", ""}}, u(u"Min 0°C")},
    };
    for (const auto &[map, label] : cases)
        EXPECT_EQ(hygieneEquipmentTempLabel(map), label) << label.toStdString();
}

} // namespace
