/*
 * Carries the desktop's activation token to this process's own display, or along with a request to
 * an instance that already runs. takeActivationToken comes first and removes the variable; its
 * result goes to newProgramApplication, which attaches it to the application object, and to
 * giveActivationToken once a display is open. The GtkApplication subclass exists for one override,
 * add_platform_data, which reads the attached token back.
 */
#include "program_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace tovmere {
namespace {

constexpr char tokenKey[] = "tovmere-activation-token";

struct ProgramApplication {
  GtkApplication parent;
};
struct ProgramApplicationClass {
  GtkApplicationClass parent;
};

G_DEFINE_TYPE(ProgramApplication, program_application, GTK_TYPE_APPLICATION)

void program_application_init(ProgramApplication *) {}

// What goes with a request to the running program. GTK adds its startup id
// only; GTK 4 programs read the token under its own name.
void addPlatformData(GApplication *application, GVariantBuilder *builder) {
  G_APPLICATION_CLASS(program_application_parent_class)->add_platform_data(application, builder);
  const auto *token = static_cast<const char *>(g_object_get_data(G_OBJECT(application), tokenKey));
  if (!token)
    return;
  g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(token));
  g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token));
}

void program_application_class_init(ProgramApplicationClass *programClass) {
  G_APPLICATION_CLASS(programClass)->add_platform_data = addPlatformData;
}

bool isSet(const char *variable) {
  const char *value = g_getenv(variable);
  return value && *value;
}

} // namespace

std::string takeActivationToken() {
  std::string token;
  // Text that is not valid UTF-8 counts as no token, because g_variant_new_string accepts only
  // UTF-8.
  if (isSet("XDG_ACTIVATION_TOKEN") && !isSet("DESKTOP_STARTUP_ID") &&
      g_utf8_validate(g_getenv("XDG_ACTIVATION_TOKEN"), -1, nullptr))
    token = g_getenv("XDG_ACTIVATION_TOKEN");
  // Removed even when it was passed over, and only after the copy, since unsetting can invalidate
  // the pointer g_getenv returned.
  g_unsetenv("XDG_ACTIVATION_TOKEN");
  return token;
}

void giveActivationToken(const std::string &token) {
  GdkDisplay *display = gdk_display_get_default();
  if (token.empty() || !display)
    return;
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
#endif
#ifdef GDK_WINDOWING_X11
  // On X11 the token serves as a startup id (xdg-activation's X11
  // interoperation), as under XWayland.
  if (GDK_IS_X11_DISPLAY(display))
    gdk_x11_display_set_startup_notification_id(display, token.c_str());
#endif
}

GtkApplication *newProgramApplication(const char *applicationId, const std::string &token) {
  GObject *application =
      G_OBJECT(g_object_new(program_application_get_type(), "application-id", applicationId,
                            "flags", G_APPLICATION_DEFAULT_FLAGS, nullptr));
  // The object owns this copy and frees it with itself; an empty token leaves the key unset, so
  // addPlatformData adds nothing.
  if (!token.empty())
    g_object_set_data_full(application, tokenKey, g_strdup(token.c_str()), g_free);
  return GTK_APPLICATION(application);
}

} // namespace tovmere
