#include "core/animation_settings.h"

#include <optional>

#include <QSettings>

#ifdef P4V_HAVE_GIO
// GIO's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "core/runtime_library.h"
#endif

namespace {

#ifdef P4V_HAVE_GIO
// GIO is opened at the first question, not with the program: the answer is needed by a few
// screens, long after the first frame.
struct GioLibrary {
    bool loaded = false;
    decltype(&::g_settings_schema_source_get_default) defaultSource = nullptr;
    decltype(&::g_settings_schema_source_lookup) lookup = nullptr;
    decltype(&::g_settings_schema_has_key) hasKey = nullptr;
    decltype(&::g_settings_schema_unref) unrefSchema = nullptr;
    decltype(&::g_settings_new_full) newSettings = nullptr;
    decltype(&::g_settings_get_boolean) getBoolean = nullptr;
    decltype(&::g_object_unref) unrefObject = nullptr;
};

const GioLibrary &gio()
{
    // g_object_unref is GObject's, found through GIO's own dependencies.
    const auto bindAll = [](QLibrary &file, GioLibrary &api) {
        return p4vBindSymbol(file, api.defaultSource, "g_settings_schema_source_get_default")
            && p4vBindSymbol(file, api.lookup, "g_settings_schema_source_lookup")
            && p4vBindSymbol(file, api.hasKey, "g_settings_schema_has_key")
            && p4vBindSymbol(file, api.unrefSchema, "g_settings_schema_unref")
            && p4vBindSymbol(file, api.newSettings, "g_settings_new_full")
            && p4vBindSymbol(file, api.getBoolean, "g_settings_get_boolean")
            && p4vBindSymbol(file, api.unrefObject, "g_object_unref");
    };
    static const GioLibrary library = p4vOpenRuntimeLibrary<GioLibrary>(QStringLiteral("gio-2.0"), 0, bindAll);
    return library;
}
#endif

// GNOME's interface setting, read only where its schema is installed (GSettings aborts on an
// unknown schema); none elsewhere.
std::optional<bool> gnomeAnimationsEnabled()
{
#ifdef P4V_HAVE_GIO
    const GioLibrary &api = gio();
    if (!api.loaded)
        return std::nullopt;
    GSettingsSchemaSource *source = api.defaultSource();
    if (!source)
        return std::nullopt;
    GSettingsSchema *schema = api.lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return std::nullopt;
    std::optional<bool> enabled;
    if (api.hasKey(schema, "enable-animations")) {
        GSettings *settings = api.newSettings(schema, nullptr, nullptr);
        enabled = api.getBoolean(settings, "enable-animations") != FALSE;
        api.unrefObject(settings);
    }
    api.unrefSchema(schema);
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
