#pragma once

#include "shell/text_dictionary.h"

namespace tarnivel {

// Receiver of a download's progress reports.
class ProGress {
 public:
  virtual ~ProGress() = default;
  // `fraction` is received bytes divided by the announced length; `param` is the downloader's
  // delegateParam, handed back unchanged.
  virtual void postPro_with(double fraction, const TextDictionary& param) = 0;
};

}  // namespace tarnivel
