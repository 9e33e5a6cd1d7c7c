// Handing URIs and files to the desktop's default handlers. Never through a shell.
#pragma once

#include <memory>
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

// The installed implementation; one that does nothing until an executable installs its own.
Desktop& GetDesktop();
void InstallDesktop(std::unique_ptr<Desktop> desktop);

}  // namespace tarnivel::platform
