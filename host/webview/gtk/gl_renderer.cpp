#include "gl_renderer.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

namespace tovmere {

std::optional<std::string> displayGlRenderer() {
  // A window of its own that is never shown, so that no OpenGL state stays
  // with the program's window.
  GtkWidget *window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_widget_realize(window);
  GError *error = nullptr;
  GdkGLContext *context = gdk_window_create_gl_context(gtk_widget_get_window(window), &error);
  std::optional<std::string> renderer;
  if (context && gdk_gl_context_realize(context, &error)) {
    gdk_gl_context_make_current(context);
    if (const GLubyte *name = glGetString(GL_RENDERER))
      renderer = reinterpret_cast<const char *>(name);
    gdk_gl_context_clear_current();
  }
  if (error)
    g_error_free(error);
  if (context)
    g_object_unref(context);
  gtk_widget_destroy(window);
  return renderer;
}

} // namespace tovmere
