// The animations-off answer: the program's own preference first, else GNOME's interface setting,
// read through GIO opened at the first question (in-memory GSettings here, never the user's).
#include "core/animation_settings.h"

#include <gtest/gtest.h>
#include <QSettings>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

// Sets the stored preference and the GNOME key against each other, so each answer shows which of
// the two decided it. Without a preference the answer is the inverse of enable-animations; once a
// preference is stored, it wins.
TEST(AnimationSettings, OwnPreferenceFirstElseTheGnomeSetting)
{
    // GIO chooses its backend when settings are first opened, so this has to come before
    // g_settings_new() and before the first question.
    qputenv("GSETTINGS_BACKEND", "memory");
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    // g_settings_new() aborts the process when a schema is missing, so it is looked up first.
    GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
    const bool hasKey = schema && g_settings_schema_has_key(schema, "enable-animations");
    if (schema)
        g_settings_schema_unref(schema);
    if (!hasKey)
        GTEST_SKIP() << "GNOME's interface schema is not installed";
    GSettings *gnome = g_settings_new("org.gnome.desktop.interface");

    QSettings().remove(kP4VDisableAnimationsKey);
    g_settings_set_boolean(gnome, "enable-animations", FALSE);
    EXPECT_TRUE(p4vAnimationsDisabled());
    g_settings_set_boolean(gnome, "enable-animations", TRUE);
    EXPECT_FALSE(p4vAnimationsDisabled());

    // A stored false is not the same as no preference: it keeps animations on although GNOME says
    // off.
    g_settings_set_boolean(gnome, "enable-animations", FALSE);
    QSettings().setValue(kP4VDisableAnimationsKey, false);
    EXPECT_FALSE(p4vAnimationsDisabled());
    QSettings().setValue(kP4VDisableAnimationsKey, true);
    g_settings_set_boolean(gnome, "enable-animations", TRUE);
    EXPECT_TRUE(p4vAnimationsDisabled());

    QSettings().remove(kP4VDisableAnimationsKey);
    g_object_unref(gnome);
}
