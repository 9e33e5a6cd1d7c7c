#include "repair/auther.h"

namespace tarnivel {

std::unique_ptr<Auther> auther;

Auther::Auther() = default;
Auther::~Auther() = default;

bool Auther::fetchRight() { return false; }

bool Auther::Set_jsStr(ViewController* view_controller) {
  m_viewController = view_controller;
  return true;
}

bool Auther::executeCommandSynced_withArgs_withjsStr(const std::string&,
                                                     const std::vector<std::string>*,
                                                     const std::string&) {
  return false;
}

}  // namespace tarnivel
