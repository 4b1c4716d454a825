#include "alert.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace tovmere {

// The text always goes to stderr, where a user who started tovmere from a
// terminal sees it; with a display it is also shown in a message box: the
// caption "tovmere", the information icon and an OK button. Without a display
// no dialog is attempted. The box joins the program's GtkApplication, if it
// has one, so that a second start of the program brings it forward.
void alert(const std::string &text) {
  std::fprintf(stderr, "tovmere: %s\n", text.c_str());
  std::fflush(stderr);
  if (!gtk_init_check(nullptr, nullptr))
    return;
  GtkWidget *box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "tovmere");
  GApplication *application = g_application_get_default();
  if (application && GTK_IS_APPLICATION(application))
    gtk_window_set_application(GTK_WINDOW(box), GTK_APPLICATION(application));
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

} // namespace tovmere
