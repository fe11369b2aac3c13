#pragma once
// The folder the sample picker lists: "Resources/Samples/" unless set otherwise (tests point it
// at a folder of their own). The picker reads it when it is built.

#include <string>

namespace Samples {

std::string folder();
// A folder name; a missing trailing '/' is added.
void setFolder(std::string folder);

}  // namespace Samples
