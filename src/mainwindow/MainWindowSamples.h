#pragma once
// The folder the sample picker lists: "Resources/Samples/" unless set otherwise (tests point it
// at a folder of their own). The picker reads it when it is built.

#include <string>

namespace Samples {

std::string folder();
// A folder name; a missing trailing '/' is added.
void setFolder(std::string folder);

// Whether the picker opens at start-up, given the version the preferences held before this run
// stored its own: on a person's first launch and on the first launch of a newer version. Every
// run stores its version as it starts, so a second instance started while the first still runs
// (whose launch is counted only when it quits) finds it and does not open the picker again;
// nor does a start after a first run that never quit.
bool dueAtStart(int storedVersion);

}  // namespace Samples
