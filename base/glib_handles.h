// Owner types for GLib handles.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace tarnivel {

// Works for any GObject type, since the deleter takes a gpointer; it drops one reference.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// For strings and memory that GLib hands to the caller to free.
struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// Drops one reference; the bytes are freed with the last one.
struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GMainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopUnref>;

struct GMainContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using GMainContextPtr = std::unique_ptr<GMainContext, GMainContextUnref>;

struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

// Only drops a reference: an attached source stays in its context until it is destroyed.
struct GSourceUnref {
  void operator()(GSource* source) const { g_source_unref(source); }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceUnref>;

struct GDirClose {
  void operator()(GDir* dir) const { g_dir_close(dir); }
};
using GDirPtr = std::unique_ptr<GDir, GDirClose>;

struct GKeyFileFree {
  void operator()(GKeyFile* key_file) const { g_key_file_free(key_file); }
};
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileFree>;

// Frees each string and then the null-terminated array itself; the element type is gchar*, so the
// pointer held is gchar**.
struct GStrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

// Frees a list's links only: its elements are borrowed (gtk_window_list_toplevels,
// gtk_container_get_children).
struct GListFree {
  void operator()(GList* list) const { g_list_free(list); }
};
using GListPtr = std::unique_ptr<GList, GListFree>;

// A GError slot for out-parameters: `call(..., error.out())`.
class GErrorPtr {
 public:
  GErrorPtr() = default;
  ~GErrorPtr() { g_clear_error(&error_); }
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;

  GError** out() {
    // GLib requires the slot to hold NULL before a call, so any earlier error is freed first.
    g_clear_error(&error_);
    return &error_;
  }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  // Empty text when no error is set, so it can be printed without a check.
  const char* message() const { return error_ != nullptr ? error_->message : ""; }

 private:
  GError* error_ = nullptr;
};

}  // namespace tarnivel
