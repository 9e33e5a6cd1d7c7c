// PNG pictures of what the X display shows, for the demo and the tests.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace tarnivel::gtk {

// Saves what `window` shows now (its drawn area, without the frame); false when it is not mapped
// or the file cannot be written.
bool SaveWindowScreenshot(GtkWidget* window, const std::string& png_path);

// Saves the whole screen of the default display.
bool SaveScreenScreenshot(const std::string& png_path);

}  // namespace tarnivel::gtk
