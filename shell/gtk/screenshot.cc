/*
 * Saves what the X display shows as PNG files by reading the pixels of a GdkWindow into a pixbuf
 * and writing that out.
 */
#include "shell/gtk/screenshot.h"

#include "shell/gtk/gtk_handles.h"

namespace tarnivel::gtk {
namespace {

bool SaveArea(GdkWindow* window, int width, int height, const std::string& png_path) {
  if (window == nullptr || width <= 0 || height <= 0) return false;
  // Copies from the window's origin at the given size; a null pixbuf returns false.
  GObjectPtr<GdkPixbuf> picture(gdk_pixbuf_get_from_window(window, 0, 0, width, height));
  if (picture == nullptr) return false;
  // No GError is asked for, so a failed write is reported only as false.
  return gdk_pixbuf_save(picture.get(), png_path.c_str(), "png", nullptr, nullptr) == TRUE;
}

}  // namespace

bool SaveWindowScreenshot(GtkWidget* window, const std::string& png_path) {
  // An unmapped widget has nothing drawn to read, so it fails before GDK is asked.
  if (window == nullptr || !gtk_widget_get_mapped(window)) return false;
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window == nullptr) return false;
  return SaveArea(gdk_window, gdk_window_get_width(gdk_window), gdk_window_get_height(gdk_window),
                  png_path);
}

bool SaveScreenScreenshot(const std::string& png_path) {
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr) return false;
  return SaveArea(root, gdk_window_get_width(root), gdk_window_get_height(root), png_path);
}

}  // namespace tarnivel::gtk
