// Handing URIs and files to the desktop's default handlers. Never through a shell.
#pragma once

#include <string>

namespace tarnivel::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens a URI with its default handler (the browser for http and https).
  virtual void OpenUri(const std::string& uri) = 0;
  // Opens a local file with the default application for its type.
  virtual void OpenFile(const std::string& path) = 0;
  // Opens a local text file in the user's text editor.
  virtual void OpenInTextEditor(const std::string& path) = 0;
};

}  // namespace tarnivel::platform
