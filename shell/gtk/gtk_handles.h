// Owner types for the GTK, WebKit and JavaScriptCore handles the window holds for longer than one
// call. GObjects use GObjectPtr; these are the handles that are not plain GObjects.
#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "base/glib_handles.h"

namespace tarnivel::gtk {

// Takes the floating reference of a new widget, so that the owner keeps it alive even after its
// container has let go of it.
template <typename T>
GObjectPtr<T> AdoptWidget(T* widget) {
  g_object_ref_sink(widget);
  return GObjectPtr<T>(widget);
}

struct WidgetDestroyer {
  void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
// A top-level widget (dialog) that is destroyed, not merely unreferenced, by its owner.
using ToplevelPtr = std::unique_ptr<GtkWidget, WidgetDestroyer>;

}  // namespace tarnivel::gtk
