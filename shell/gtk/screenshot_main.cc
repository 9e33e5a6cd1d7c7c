// tarnivel-screenshot FILE.png: saves what the X display ($DISPLAY) shows.
#include <cstdio>

#include "shell/gtk/screenshot.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarnivel-screenshot FILE.png\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "tarnivel-screenshot: no display\n");
    return 1;
  }
  return tarnivel::gtk::SaveScreenScreenshot(argv[1]) ? 0 : 1;
}
