#pragma once
#include <string>

namespace Util {

void openURL(std::string url);
bool weAreFrontApp();
std::string getUserFullName();
std::string getOSDescription();

}  // namespace Util
