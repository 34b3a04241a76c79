#include "core/animation_settings.h"

#include <optional>

#include <QSettings>

#ifdef P4V_HAVE_GIO
// GIO's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#endif

namespace {

// GNOME's interface setting, read only where its schema is installed (GSettings aborts on an
// unknown schema); none elsewhere.
std::optional<bool> gnomeAnimationsEnabled()
{
#ifdef P4V_HAVE_GIO
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return std::nullopt;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return std::nullopt;
    std::optional<bool> enabled;
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
        enabled = g_settings_get_boolean(settings, "enable-animations") != FALSE;
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return enabled;
#else
    return std::nullopt;
#endif
}

} // namespace

bool p4vAnimationsDisabled()
{
    const QVariant preference = QSettings().value(kP4VDisableAnimationsKey);
    if (preference.isValid())
        return preference.toBool();
    const std::optional<bool> enabled = gnomeAnimationsEnabled();
    return enabled && !*enabled;
}
