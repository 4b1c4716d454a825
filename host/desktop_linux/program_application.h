#pragma once

#include <gtk/gtk.h>

#include <string>

namespace tovmere {

// The activation token the desktop started the program with
// (XDG_ACTIVATION_TOKEN, as KDE gives it on Wayland), taken out of the
// environment so that no child inherits it; empty when there is none, or
// when the desktop gave a startup id (DESKTOP_STARTUP_ID), which GTK takes
// itself. GTK 3 reads only the startup id, and only as its library loads,
// before the program runs: the token reaches GTK through the two calls
// below instead. Call before GTK starts.
std::string takeActivationToken();

// Hands the token to the display GTK opened, as the startup id GTK would
// have read: the first window shown is activated with it.
void giveActivationToken(const std::string &token);

// The program's GtkApplication, unregistered. A second start that only
// asks the first program to come forward passes the token on to it, as
// GTK passes a startup id.
GtkApplication *newProgramApplication(const char *applicationId, const std::string &token);

} // namespace tovmere
