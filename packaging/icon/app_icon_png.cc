// app-icon-png ICON SIZE PNG: writes the desktop icon of one size from the status-bar icon.
//
// App.ico carries its own drawings at several sizes. GdkPixbuf's ICO loader always decodes the
// largest one, so the drawing of the asked size is cut out of the file first: the small desktop
// icons keep their hand-made pixels, and only sizes the file lacks are scaled from its largest.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/glib_handles.h"

namespace {

using tarnivel::GCharPtr;
using tarnivel::GErrorPtr;
using tarnivel::GObjectPtr;

constexpr int kLargestSize = 1024;
constexpr size_t kHeaderSize = 6;
constexpr size_t kEntrySize = 16;

// Positive whole number of pixels, or 0 for anything else.
int ParseSize(const char* text) {
  char* end = nullptr;
  const long size = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || size <= 0 || size > kLargestSize) return 0;
  return static_cast<int>(size);
}

uint32_t Little(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = width; i > 0; --i) value = value * 256 + static_cast<uint8_t>(bytes[at + i - 1]);
  return value;
}

void PutLittle(std::string& bytes, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i, value >>= 8) bytes += static_cast<char>(value & 0xFF);
}

// An ICO file holding only the entry of `size` pixels, else the largest; nothing when `icon` is
// not an ICO file whose entries lie inside it.
std::optional<std::string> SingleEntryIcon(const std::string& icon, int size) {
  if (icon.size() < kHeaderSize || Little(icon, 0, 2) != 0 || Little(icon, 2, 2) != 1) {
    return std::nullopt;
  }
  const size_t count = Little(icon, 4, 2);
  if (icon.size() < kHeaderSize + count * kEntrySize) return std::nullopt;
  std::optional<size_t> chosen;
  int chosen_width = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kHeaderSize + i * kEntrySize;
    const int width = icon[entry] == 0 ? 256 : static_cast<uint8_t>(icon[entry]);
    const uint64_t length = Little(icon, entry + 8, 4);
    const uint64_t offset = Little(icon, entry + 12, 4);
    if (offset + length > icon.size()) return std::nullopt;
    if (!chosen || (chosen_width != size && (width == size || width > chosen_width))) {
      chosen = entry;
      chosen_width = width;
    }
  }
  if (!chosen) return std::nullopt;
  std::string single = icon.substr(0, 4);
  PutLittle(single, 1, 2);
  single += icon.substr(*chosen, 12);
  PutLittle(single, kHeaderSize + kEntrySize, 4);
  single += icon.substr(Little(icon, *chosen + 12, 4), Little(icon, *chosen + 8, 4));
  return single;
}

GObjectPtr<GdkPixbuf> Decode(const std::string& icon, GErrorPtr& error) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("ico", error.out()));
  if (!loader) return nullptr;
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(icon.data()), icon.size(), error.out());
  if (!gdk_pixbuf_loader_close(loader.get(), written ? error.out() : nullptr) || !written) {
    return nullptr;
  }
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return GObjectPtr<GdkPixbuf>(image != nullptr ? GDK_PIXBUF(g_object_ref(image)) : nullptr);
}

GObjectPtr<GdkPixbuf> IconAtSize(const char* path, int size, GErrorPtr& error) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path, &contents, &length, error.out())) return nullptr;
  GCharPtr owner(contents);
  const std::optional<std::string> single = SingleEntryIcon(std::string(contents, length), size);
  if (!single) {
    g_set_error_literal(error.out(), G_FILE_ERROR, G_FILE_ERROR_INVAL, "not an ICO file");
    return nullptr;
  }
  GObjectPtr<GdkPixbuf> image = Decode(*single, error);
  if (!image ||
      (gdk_pixbuf_get_width(image.get()) == size && gdk_pixbuf_get_height(image.get()) == size)) {
    return image;
  }
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_scale_simple(image.get(), size, size, GDK_INTERP_HYPER));
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc == 4 ? ParseSize(argv[2]) : 0;
  if (size == 0) {
    std::fprintf(stderr, "usage: app-icon-png ICON SIZE PNG\n");
    return 2;
  }
  GErrorPtr error;
  GObjectPtr<GdkPixbuf> image = IconAtSize(argv[1], size, error);
  if (!image) {
    std::fprintf(stderr, "app-icon-png: cannot read %s: %s\n", argv[1], error.message());
    return 1;
  }
  if (!gdk_pixbuf_save(image.get(), argv[3], "png", error.out(), nullptr)) {
    std::fprintf(stderr, "app-icon-png: cannot write %s: %s\n", argv[3], error.message());
    return 1;
  }
  return 0;
}
